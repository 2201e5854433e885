// snow_shot [out.png] [frames]: shows the snowfall layer over a plain dark
// page, lets the real frame ticks advance it `frames` frames (default 120),
// then writes a picture of the page. For looking at the effect by eye:
//   QT_QPA_PLATFORM=offscreen snow_shot /tmp/snow.png 200
#include "veltra_edit/features/snowfall/snow_layer.h"

#include "cli/tool_cli.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the snowfall layer over a dark page after some frames."));
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("The picture (default snow.png)."),
                                 QStringLiteral("[out.png]"));
    parser.addPositionalArgument(QStringLiteral("frames"), QStringLiteral("Frames to advance (default 120)."),
                                 QStringLiteral("[frames]"));
    if (const auto rc = cli::parse(parser, app.arguments(), {0, 2})) return *rc;
    const QStringList args = parser.positionalArguments();
    const QString out = args.value(0, QStringLiteral("snow.png"));
    bool framesOk = true;
    const int frames = args.size() > 1 ? args[1].toInt(&framesOk) : 120;
    if (!framesOk || frames < 1) return cli::usageError(parser, QStringLiteral("frames is a whole number from 1, not ") + args[1]);

    QWidget page;
    page.resize(900, 560);
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::WindowText, Qt::white);
    page.setPalette(palette);

    // Content in front of the snow, as on the home page.
    auto *layout = new QVBoxLayout(&page);
    auto *label = new QLabel(QStringLiteral("Veltra Edit"), &page);
    QFont font = label->font();
    font.setPointSize(35);
    font.setBold(true);
    label->setFont(font);
    layout->addStretch();
    layout->addWidget(label);

    auto *snow = new SnowLayer(SnowWidget{100, 0.3, 4.0, QColor::fromRgba(0xFFAAA9A9)}, &page);
    snow->setGeometry(page.rect());
    snow->lower();
    page.show();

    // Each frame adds 0.01 to the angle: that counts the frames.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (snow->state().angle + 1e-9 < frames * 0.01) {
            return;
        }
        poll.stop();
        const QImage shot = page.grab().toImage();
        const bool saved = shot.save(out);
        std::printf("%s %s after %d frames, %zu flakes\n", saved ? "wrote" : "could not write",
                    qPrintable(out), frames, snow->state().snowBalls.size());
        app.exit(saved ? 0 : 1);
    });
    poll.start(20);
    return app.exec();
}
