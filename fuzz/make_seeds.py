#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets that take a structured input (the link, the selling
texts, the console's text, fpcmd check's scripts) into fuzz/corpus/<target>/. Each seed is a
meaningful case: a clean answer, a retry, a typed text with escapes. Run it again after changing a
target's input layout.
"""

import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def answer_frame(seq, cmd, data=b"", status=b"\x80" * 6, length=None):
    """An answer frame as a printer sends it; `length` overrides the LEN byte."""
    body = bytes([0x2B + len(data) if length is None else length, seq, cmd])
    body += data + b"\x04" + status + b"\x05"
    total = sum(body)
    check = bytes(0x30 | (total >> shift) & 0x0F for shift in (12, 8, 4, 0))
    return b"\x01" + body + check + b"\x03"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def counted(data):
    """A length byte and the bytes, as FuzzInput.Bytes takes them."""
    return bytes([len(data)]) + data


# --- fuzz_link_receiver: flags, command, data text, then the line's bytes ---
RECEIVER = "fuzz_link_receiver"
status_ok = bytes(6)
write(RECEIVER, "status_answer.bin",
      bytes([0, 0x4A]) + counted(b"") + answer_frame(0x20, 0x4A, b"", status_ok))
write(RECEIVER, "garbage_then_amounts.bin",
      bytes([0, 0x4C]) + counted(b"T") + b"\x7f\x02junk" +
      answer_frame(0x20, 0x4C, b"1,0003,1550,2000", b"\x80\x80\x88\x80\x80\x80"))
write(RECEIVER, "wrong_sequence_then_right.bin",
      bytes([0, 0x35]) + counted(b"\tP15.50") +
      answer_frame(0x21, 0x35, b"R150") + answer_frame(0x20, 0x35, b"R150"))
write(RECEIVER, "rejected_quiet.bin",
      bytes([2, 0x6B]) + counted(b"F") + answer_frame(0x20, 0x6B, b"", b"\x82\x80\x80\x80\x80\x80"))
write(RECEIVER, "late_bytes_for_next.bin",
      bytes([0, 0x4A]) + counted(b"") + answer_frame(0x20, 0x4A) + b"\x05\x05\x03" +
      answer_frame(0x21, 0x4A))
write(RECEIVER, "stale_copies_passed_over.bin",
      bytes([0, 0x4A]) + counted(b"") + answer_frame(0x20, 0x4A) + answer_frame(0x20, 0x4A) +
      b"xy" + answer_frame(0x20, 0x35, b"R150") + answer_frame(0x21, 0x4A) +
      answer_frame(0x21, 0x4A) + answer_frame(0x22, 0x4A))

# --- fuzz_link_frames: per command flags, command, data text; per attempt the answer ---
FRAMES = "fuzz_link_frames"
STATUS, TRANSACTION, PAYMENT, SALE, ARTICLE = 0, 1, 2, 3, 4  # positions in the target's list


def command(code_index, text=b"", quiet=False):
    return bytes([1 if quiet else 0, code_index, 1 if len(text) > 8 else 0]) + counted(text)


def clean(data=b"", status=b"\x80" * 6, delay=0):
    return bytes([2]) + counted(data) + status + bytes([delay])


SILENCE = bytes([0])
write(FRAMES, "status_clean.bin", command(STATUS) + clean())
write(FRAMES, "tender_state_after_delay.bin",
      command(TRANSACTION, b"T") + clean(b"1,0003,1550,2000", b"\x80\x80\x88\x80\x80\x80", 200))
write(FRAMES, "payment_silence_bad_check_then_change.bin",
      command(PAYMENT, b"\tP15.50", quiet=True) + SILENCE +
      bytes([10]) + counted(b"R150") + b"\x80" * 6 + bytes([19, 0x01]) +
      clean(b"R150"))
write(FRAMES, "late_answer_then_clean.bin",
      command(SALE, b"12*1.500") + bytes([9]) + counted(b"") + b"\x80" * 6 + bytes([5, 200]) +
      clean())
write(FRAMES, "garbage_and_tail.bin",
      command(ARTICLE, b"F") + bytes([13]) + counted(b"1,A") + b"\x80" * 6 + counted(b"\x7f\x02") +
      command(ARTICLE, b"N") + bytes([14]) + counted(b"2,B") + b"\x80" * 6 + bytes([0]) +
      counted(b"\x05\x04") + command(STATUS) + clean())
write(FRAMES, "wrong_length_field.bin",
      command(STATUS) + bytes([12]) + counted(b"ab") + b"\x80" * 6 + bytes([0x2A, 0, 0]) +
      bytes([12]) + counted(b"") + b"\x80" * 6 + bytes([0x2C, 1, 0x21, 0]) + clean() +
      command(STATUS, b"x" * 220) + command(STATUS) + clean())
write(FRAMES, "all_silent.bin", command(STATUS) + SILENCE * 4 + command(PAYMENT) + clean())

# --- fuzz_sale_texts: the function, its arguments, the text ---
SALES = "fuzz_sale_texts"
write(SALES, "receipt_amount.bin", b"\x00" + b"1,0003,1550")
write(SALES, "receipt_amount_fraction.bin", b"\x00" + b"1,0003, -12.75,7")
write(SALES, "tender_state.bin", b"\x01" + b"1,0003,1550,2000")
write(SALES, "tender_state_long.bin", b"\x01" + b"1,0003,000999999999999999999,1")
write(SALES, "payment_change.bin", b"\x02" + b"R150")
write(SALES, "payment_exact.bin", b"\x02" + b"D0")
write(SALES, "payment_due.bin", b"\x02" + b"D 250")
write(SALES, "payment_text_cash.bin", b"\x03\x01" + b"  12.50 ")
write(SALES, "payment_text_huge.bin", b"\x03\x04" + b"1e300")
write(SALES, "sale_and_opening.bin", b"\x04" + bytes([0, 0, 0, 12, 0, 0, 0, 0, 0, 0]) + b"1.5")
write(SALES, "sale_negative_bits.bin", b"\x04" + bytes([0, 0, 0, 7, 6, 1, 0xC0, 0, 0, 0]) + b"4927")

# --- fuzz_console_text: the path, then the text ---
CONSOLE = "fuzz_console_text"
write(CONSOLE, "typed_escapes.bin", b"\x00" + "A\\tB\\n\\x\\".encode("utf-16-le"))
write(CONSOLE, "typed_cyrillic.bin", b"\x00" + "Сумма\\t1.00 中".encode("utf-16-le"))
write(CONSOLE, "bytes_cp1251.bin", b"\x01" + "Привет\\n".encode("cp1251") + b"\x98\\t")
write(CONSOLE, "fpcmd_line.bin", b"\x02" + "74 A\\tB".encode("utf-8"))
write(CONSOLE, "fpcmd_opening.bin", b"\x02" + "48 1,4927,123,I".encode("utf-8"))
write(CONSOLE, "fpcmd_too_long.bin", b"\x02" + b"107 P" + b"x" * 230)
write(CONSOLE, "fpcmd_password_comma.bin", b"\x02" + "49,27".encode("utf-8"))
write(CONSOLE, "fpcmd_password_tab.bin", b"\x02" + "Пароль\t1".encode("utf-8"))

# --- fuzz_run_readings: the reading, then the answer (article numbers: per request a flags byte
# and the data after "P,") ---
RUNS = "fuzz_run_readings"
write(RUNS, "vat_rates.bin", b"\x00" + b"20,9,0,0,0")
write(RUNS, "vat_rates_out_of_range.bin", b"\x00" + b"20,9,101,0")
write(RUNS, "article_record.bin", b"\x01" + b"P,12,\xc1,1,10.50,Bread")
write(RUNS, "article_whole_price.bin", b"\x01" + b"P, -3,\xc4,2,7")
write(RUNS, "article_foreign_letter.bin", b"\x01" + b"P,5,A,1,1.00,x")
write(RUNS, "article_numbers.bin",
      b"\x02" + b"\x00" + counted(b"12,\xc0,1,1.00,A") + b"\x00" + counted(b"15,\xc1,1,2.00,B") +
      b"\x40" + counted(b"F"))
write(RUNS, "article_numbers_rejected.bin", b"\x02" + b"\x80" + counted(b"1") + b"\x82" + counted(b""))

# --- fuzz_article_records: 0 and a record, or 1 and per request a flags byte and the data after
# "P" (the status request's answer first) ---
ARTICLES = "fuzz_article_records"
BREAD = b",12,\xc0,1,1.50,3.000,0,0,0,Bread, white"
write(ARTICLES, "record.bin", b"\x00P" + BREAD)
write(ARTICLES, "record_short.bin", b"\x00P,7,\xc3")
write(ARTICLES, "record_long_name.bin", b"\x00P,99999,\xc4,2,1e38,1,0,0,0," + b"N" * 190)
write(ARTICLES, "read_then_send.bin",
      b"\x01" + b"\x40" + counted(b"") + b"\x00" + counted(BREAD) +
      b"\x00" + counted(b",13,\xc1,2,0.99,0.000,0,0,0,Milk") + b"\x40" + counted(b"F"))
write(ARTICLES, "read_long_name_then_send.bin",
      b"\x01" + b"\x40" + counted(b"") + b"\x00" + counted(b",5,\xc2,1,1e38,0,0,0,0," + b"x" * 170) +
      b"\x82" + counted(b",6,\xc0,1,1,0,0,0,0,y") + b"\x40" + counted(b""))


# --- fuzz_frame_codec: the path, then its fields and bytes ---
CODEC = "fuzz_frame_codec"


def request_frame(seq, cmd, data=b""):
    body = bytes([0x24 + len(data), seq, cmd]) + data + b"\x05"
    total = sum(body)
    check = bytes(0x30 | (total >> shift) & 0x0F for shift in (12, 8, 4, 0))
    return b"\x01" + body + check + b"\x03"


write(CODEC, "decode_requests.bin",
      b"\x00" + b"\x03" + request_frame(0x20, 0x4A) + b"noise" + request_frame(0x21, 0x2B, b"L1") +
      b"\x01\x10" + request_frame(0x22, 0x30, b"1,4927,123,I") + b"\x01\x30\x20")
write(CODEC, "request_round_trip.bin",
      b"\x01" + b"\x07" + counted(b"xy") + b"\x20\x4a" + counted(b"") + counted(b"") +
      b"\x21\x34" + counted(b"12*1.500"))
write(CODEC, "answer_example.bin",
      b"\x02" + b"\x20\x01\x4a" + bytes.fromhex("01 2B 20 4A 04 00 00 00 00 00 00 05 30 30 39 3E 03"))
write(CODEC, "answer_restarted.bin",
      b"\x02" + b"\x20\x01\x4c" + b"\x01\x2f\x20" + answer_frame(0x20, 0x4C, b"1,0003,1550"))
write(CODEC, "answer_round_trip.bin",
      b"\x03" + b"\x21\x35" + b"\x80\x80\x88\x80\x80\x80" + counted(b"junk") + b"R150")
write(CODEC, "collector_babble.bin", b"\x04" + b"\xf9\x1f" + b"\x01\x2b\x20")


# --- fuzz_service_readers: 0 and a block answer, or 1, the logo password and a BMP file ---
SERVICE = "fuzz_service_readers"


def bmp(width, height, bits, pixel):
    """A bottom-up BMP of 1 or 24 bits a pixel; pixel(x, y) gives 0/1 or an (r, g, b) tuple."""
    row_bytes = ((width * bits + 31) // 32) * 4
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00" if bits == 1 else b""
    rows = b""
    for y in reversed(range(height)):
        row = bytearray(row_bytes)
        for x in range(width):
            p = pixel(x, y)
            if bits == 1:
                if p:
                    row[x // 8] |= 0x80 >> (x % 8)
            else:
                row[3 * x:3 * x + 3] = bytes((p[2], p[1], p[0]))
        rows += bytes(row)
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835,
                       2 if bits == 1 else 0, 0)
    return header + info + palette + rows


HEX_BLOCK = bytes(range(64)).hex().upper().encode()
write(SERVICE, "dump_block.bin", b"\x00" + HEX_BLOCK)
write(SERVICE, "dump_block_lower_more.bin", b"\x00" + bytes(range(0x90, 0xD0)).hex().encode() + b",x")
write(SERVICE, "dump_block_short.bin", b"\x00" + HEX_BLOCK[:127])
write(SERVICE, "logo_mono_full.bin",
      b"\x01" + counted(b"4927") + bmp(432, 96, 1, lambda x, y: (x // 8 + y) % 2))
write(SERVICE, "logo_colour_small.bin",
      b"\x01" + counted(b"1") +
      bmp(20, 3, 24, lambda x, y: (255, 255, 255) if (x + y) % 3 else (255, 255, 254)))
write(SERVICE, "logo_mono_too_big.bin",
      b"\x01" + counted(b"12345678") + bmp(500, 100, 1, lambda x, y: x < 250))

# Broken pictures, each refused before it is decoded.
MONO_FULL = bmp(432, 96, 1, lambda x, y: (x + y) % 2)
write(SERVICE, "logo_mono_cut_to_200.bin", b"\x01" + counted(b"") + MONO_FULL[:200])
write(SERVICE, "logo_mono_cut_short.bin", b"\x01" + counted(b"") + MONO_FULL[:-100])
write(SERVICE, "logo_offset_past_end.bin",
      b"\x01" + counted(b"") + MONO_FULL[:10] + struct.pack("<I", len(MONO_FULL) + 10)
      + MONO_FULL[14:])


def bmp8_two_colours(width, height, index):
    """An 8-bit BMP with a palette of 2 colours whose pixels are index(x, y)."""
    row_bytes = (width + 3) // 4 * 4
    rows = b"".join(bytes(index(x, y) for x in range(width)).ljust(row_bytes, b"\0")
                    for y in reversed(range(height)))
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00"
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 2, 0)
    return header + info + palette + rows


write(SERVICE, "logo_index_past_palette.bin",
      b"\x01" + counted(b"1") + bmp8_two_colours(40, 32, lambda x, y: 255 if x == y else x % 2))
write(SERVICE, "logo_index_within_palette.bin",
      b"\x01" + counted(b"1") + bmp8_two_colours(40, 32, lambda x, y: (x + y) % 2))
RLE8 = bytearray(bmp8_two_colours(16, 2, lambda x, y: 1))
RLE8[30:34] = struct.pack("<I", 1)  # compression: RLE8
write(SERVICE, "logo_rle8.bin", b"\x01" + counted(b"") + bytes(RLE8))

# fpcmd check: the example scripts as they ship, and the corners of the syntax.
CHECK = "fuzz_check_script"
EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
for script in sorted(EXAMPLES.glob("*.fpcheck")):
    write(CHECK, script.name, script.read_bytes())
write(CHECK, "unknown_caption.fpcheck", b'74 => set "Paper out"\n')
write(CHECK, "variables_and_fields.fpcheck",
      b'54 ${X} => answer ~ "(a|b)+", field 2 in -1..2.5 # c\r\n'
      b'require\t97 => rejected "syntax  error" "Invalid command"\n')
