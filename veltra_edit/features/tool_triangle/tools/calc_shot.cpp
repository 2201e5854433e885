// calc_shot: renders the calculators' screens and the two games, filled in
// with the sample inputs, to PNG files in light and dark, to look at the
// drawings without starting the program.
//
//   QT_QPA_PLATFORM=offscreen calc_shot OUTDIR
#include "veltra_edit/features/iso_tolerance/iso_tolerance_widget.h"
#include "veltra_edit/features/machining_calculator/machining_calculator_widget.h"
#include "veltra_edit/features/minesweeper/minesweeper_page.h"
#include "veltra_edit/features/snake/snake_page.h"
#include "veltra_edit/features/tool_threading/threading_widget.h"
#include "veltra_edit/features/tool_triangle/triangle_widget.h"
#include "veltraui/theme/theme.h"

#include "cli/tool_cli.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QTextStream>

#include <functional>

namespace {

// Takes ownership of w: the widget is deleted once its picture is saved, so w must come from new
// and the caller must not touch it afterwards.
void _shoot(QWidget *w, QSize size, const QString &path) {
    w->resize(size);
    w->setAutoFillBackground(true);
    w->show();
    // Pending layout and paint events are delivered before the grab, because no event loop runs
    // here to do it later.
    QApplication::processEvents();
    w->grab().save(path);
    QTextStream(stdout) << path << "\n";
    delete w;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the calculators' screens and the two games to PNG files."));
    parser.addPositionalArgument(QStringLiteral("outdir"), QStringLiteral("Folder of the pictures."));
    // A value returned by parse becomes the exit code before anything is drawn; front() below
    // needs at least one positional argument.
    if (const auto rc = cli::parse(parser, app.arguments(), {1, 1})) return *rc;
    const QString out = parser.positionalArguments().front();
    QDir().mkpath(out);
    using namespace veltra_edit;
    for (const bool dark : {false, true}) {
        // The theme is set before a widget is built, since TriangleWidget's panels take their
        // background colour during construction. Each pass therefore builds new widgets, and the
        // suffix keeps the passes apart, as in thread-light.png and thread-dark.png.
        veltraui::ThemeManager::instance().setMode(dark ? veltraui::ThemeMode::dark : veltraui::ThemeMode::light);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        auto *thread = new threading::ThreadingWidget;
        thread->nominalColumn()->choose(QStringLiteral("10"));
        _shoot(thread, {680, 540}, out + QStringLiteral("/thread") + suffix);

        auto *tri = new triangle::TriangleWidget;
        // click() goes through the same signal as a user's click, so the model marks sides A and C
        // as given. With A = 3 and C = 5 it derives B = sqrt(25 - 9) = 4, α of about 53.13 and β
        // of about 36.87 degrees.
        tri->sideCheck(0)->click();
        tri->sideCheck(2)->click();
        tri->model().updateSideValue(0, 3);
        tri->model().updateSideValue(2, 5);
        _shoot(tri, {760, 340}, out + QStringLiteral("/triangle") + suffix);

        _shoot(new machining::MachiningCalculatorWidget, {360, 300}, out + QStringLiteral("/machining") + suffix);

        auto *iso = new iso_tolerance::IsoToleranceWidget;
        iso->input()->setText(QStringLiteral("25H7"));
        _shoot(iso, {560, 280}, out + QStringLiteral("/iso") + suffix);

        auto *mines = new minesweeper::MinesweeperPage;
        mines->choose(minesweeper::Difficulty::easy);
        mines->game()->reveal(3, 3);
        _shoot(mines, {420, 480}, out + QStringLiteral("/minesweeper") + suffix);

        auto *snake = new snake::SnakePage;
        // The game is moved on by a direct call, so the picture does not depend on waiting for
        // time to pass.
        snake->model().start();
        snake->model().tick();
        _shoot(snake, {560, 540}, out + QStringLiteral("/snake") + suffix);
    }
    return 0;
}
