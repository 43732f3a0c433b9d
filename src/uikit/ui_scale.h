#pragma once

// The windows were drawn at 120 pixels per inch; Qt's logical pixels are at 96. A designed
// length in pixels becomes 0.8 of it, rounded to the nearest pixel (halves up).
constexpr int Scaled(int px120) {
    return (px120 * 4 + 2) / 5;
}
