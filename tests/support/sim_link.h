#pragma once

#include "link/printer_link.h"
#include "sim/sim_channel.h"
#include "sim/sim_engine.h"
#include "support/recording_hooks.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <functional>

// The link wired to the in-process virtual printer on a virtual clock, its port open, its user
// given by Hooks; with the commands it sent written out for exact comparisons.
template <typename Hooks> struct SimLinkOf {
    SimEngine engine;
    VirtualClock clock;
    SimChannel channel{engine, clock};
    Hooks hooks;
    PrinterLink link{channel, clock, hooks, {QStringLiteral("/dev/sim0")}};

    explicit SimLinkOf(const QString& speed = QStringLiteral("19200")) { link.OpenPort(0, speed); }
    SimLinkOf(const SimLinkOf&) = delete;
    SimLinkOf& operator=(const SimLinkOf&) = delete;

    // Every request as "CODE" or "CODE DATA" (a tab written as \t), in order.
    QList<QByteArray> Commands() const {
        QList<QByteArray> list;
        for (const SimFrame& f : channel.Requests()) {
            QByteArray line = QByteArray::number(f.command);
            if (!f.data.isEmpty())
                line += ' ' + QByteArray(f.data).replace('\t', "\\t");
            list << line;
        }
        return list;
    }
    int Count(int command) const {
        int n = 0;
        for (const SimFrame& f : channel.Requests())
            n += f.command == command ? 1 : 0;
        return n;
    }
    // Runs `hook` on every request the printer decodes, before it executes it.
    void OnRequest(std::function<void(const SimFrame&)> hook) {
        auto recorded = engine.onRequest;
        engine.onRequest = [recorded, hook](const SimFrame& f, qint64 ns) {
            recorded(f, ns);
            hook(f);
        };
    }
    // Articles in place of the sample ones: (plu, tax letter index, price in hundredths).
    void SetArticles(const QList<std::array<qint64, 3>>& articles) {
        engine.ClearArticles();
        for (const auto& a : articles) {
            SimArticle article;
            article.plu = qint32(a[0]);
            article.taxLetter = quint8(0xC0 + a[1]);
            article.price = a[2];
            article.name = "Item " + QByteArray::number(a[0]);
            engine.AddArticle(article);
        }
    }
};

// What the tests use: the link's reports recorded.
using SimLink = SimLinkOf<RecordingHooks>;
