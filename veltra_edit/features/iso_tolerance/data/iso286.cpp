/*
 * Computes the upper and lower limit deviations of ISO 286 tolerance classes, in µm, for size
 * ranges named by their upper limit in mm (the key). Two tabulated quantities are combined: the
 * width of the zone, from standardTolerance, and the position of one of its edges, from
 * shaftDeviation. shaftCell puts the second edge one width away, and holeCell derives holes from
 * the same shaft rows by changing the sign, with corrections for some grades. buildTable runs
 * either of them over lists of letters, grades and keys, and the lists in the keys namespace say
 * which ranges a class is given for. A combination without a value yields an empty optional and is
 * left out of the table.
 */
#include "veltra_edit/features/iso_tolerance/data/iso286.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace veltra_edit::iso_tolerance::iso286 {

namespace {

// Upper limits of the 21 main size steps (mm).
const std::array<int, 21> kMainSteps{3,   6,   10,  18,   30,   50,   80,   120,  180,  250, 315,
                                     400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150};

// IT1..IT11 in µm per main step. IT12..IT18 follow as ten times the grade
// five below (IT12 = 10 IT7 ... IT18 = 10 IT13), which is how the standard
// builds them.
const double kIt[11][21] = {
    {0.8, 1, 1, 1.2, 1.5, 1.5, 2, 2.5, 3.5, 4.5, 6, 7, 8, 9, 10, 11, 13, 15, 18, 22, 26},
    {1.2, 1.5, 1.5, 2, 2.5, 2.5, 3, 4, 5, 7, 8, 9, 10, 11, 13, 15, 18, 21, 25, 30, 36},
    {2, 2.5, 2.5, 3, 4, 4, 5, 6, 8, 10, 12, 13, 15, 16, 18, 21, 24, 29, 35, 41, 50},
    {3, 4, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 33, 39, 46, 55, 68},
    {4, 5, 6, 8, 9, 11, 13, 15, 18, 20, 23, 25, 27, 32, 36, 40, 47, 55, 65, 78, 96},
    {6, 8, 9, 11, 13, 16, 19, 22, 25, 29, 32, 36, 40, 44, 50, 56, 66, 78, 92, 110, 135},
    {10, 12, 15, 18, 21, 25, 30, 35, 40, 46, 52, 57, 63, 70, 80, 90, 105, 125, 150, 175, 210},
    {14, 18, 22, 27, 33, 39, 46, 54, 63, 72, 81, 89, 97, 110, 125, 140, 165, 195, 230, 280, 330},
    {25, 30, 36, 43, 52, 62, 74, 87, 100, 115, 130, 140, 155, 175, 200, 230, 260, 310, 370, 440, 540},
    {40, 48, 58, 70, 84, 100, 120, 140, 160, 185, 210, 230, 250, 280, 320, 360, 420, 500, 600, 700, 860},
    {60, 75, 90, 110, 130, 160, 190, 220, 250, 290, 320, 360, 400, 440, 500, 560, 660, 780, 920, 1100, 1350},
};

// Returns the index of the first step not below the key, so a key on a limit belongs to the step
// it closes: 50 gives 5, and 65 gives 6, the step up to 80. Above 3150 there is no step and the
// result is -1, which callers must test before using it as an index.
int _mainStep(int key)
{
    const auto it = std::lower_bound(kMainSteps.begin(), kMainSteps.end(), key);
    return it == kMainSteps.end() ? -1 : static_cast<int>(it - kMainSteps.begin());
}

using Row = std::map<int, double>;

// Letters whose deviation is constant over each main step, by main step.
Row _byMain(std::initializer_list<double> values)
{
    // Values are paired with the steps from the smallest up. A shorter list leaves the larger
    // steps without an entry, which later reads as "no such class"; a list of more than 21 values
    // would run past kMainSteps.
    Row row;
    int i = 0;
    for (double v : values) {
        row[kMainSteps[static_cast<size_t>(i++)]] = v;
    }
    return row;
}

// Letters that change within main steps, by the upper limit of every range
// the standard distinguishes for them.
Row _byRange(std::initializer_list<std::pair<const int, double>> values)
{
    // The keys have to be written out because the ranges differ from letter to letter. If one were
    // listed twice, the map would keep the first value without notice.
    return Row(values);
}

// The map a letter is in decides how its key is resolved, so each letter belongs in one map only.
// The names j6, j7 and j8 are row names that shaftDeviation picks by grade, not letters a caller
// passes.
struct Deviations {
    std::unordered_map<std::string, Row> byMain;  // looked up by main step
    std::unordered_map<std::string, Row> byRange; // looked up by exact key
};

// The tables are built at the first call and shared from then on; the language makes the
// initialisation of a local static safe when several threads arrive together.
const Deviations &_deviations()
{
    static const Deviations d = [] {
        Deviations out;
        // es of a..h (negative or 0).
        out.byMain["cd"] = _byMain({-34, -46, -56});
        out.byMain["d"] = _byMain({-20, -30, -40, -50, -65, -80, -100, -120, -145, -170, -190, -210, -230, -260,
                                   -290, -320, -350, -390, -430, -480, -520});
        out.byMain["e"] = _byMain({-14, -20, -25, -32, -40, -50, -60, -72, -85, -100, -110, -125, -135, -145, -160,
                                   -170, -195, -220, -240, -260, -290});
        // Three values cover the steps 3, 6 and 10 only, so ef has no deviation above 10 mm. The
        // same holds for cd and fg.
        out.byMain["ef"] = _byMain({-10, -14, -18});
        out.byMain["f"] = _byMain(
            {-6, -10, -13, -16, -20, -25, -30, -36, -43, -50, -56, -62, -68, -76, -80, -86, -98, -110, -120, -130, -145});
        out.byMain["fg"] = _byMain({-4, -6, -8});
        out.byMain["g"] = _byMain(
            {-2, -4, -5, -6, -7, -9, -10, -12, -14, -15, -17, -18, -20, -22, -24, -26, -28, -30, -32, -34, -38});
        // The zeros have to be stored: a missing entry would mean that h does not exist for the
        // size, not that its deviation is 0.
        out.byMain["h"] = _byMain({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // ei of j (grades 5 and 6 share one row, 7 has its own, 8 only up to 3 mm).
        out.byMain["j6"] = _byMain({-2, -2, -2, -3, -4, -5, -7, -9, -11, -13, -16, -18, -20});
        // Thirteen values end at the 500 mm step, so larger sizes find no entry.
        out.byMain["j7"] = _byMain({-4, -4, -5, -6, -8, -10, -12, -15, -18, -21, -26, -28, -32});
        out.byMain["j8"] = _byMain({-6});
        // ei of k for grades 4 to 7 (the other grades have 0 throughout).
        out.byMain["k"] = _byMain({0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0});
        // ei of m, n, p (positive).
        out.byMain["m"] =
            _byMain({2, 4, 6, 7, 8, 9, 11, 13, 15, 17, 20, 21, 23, 26, 30, 34, 40, 48, 58, 68, 76});
        out.byMain["n"] =
            _byMain({4, 8, 10, 12, 15, 17, 20, 23, 27, 31, 34, 37, 40, 44, 50, 56, 66, 78, 92, 110, 135});
        out.byMain["p"] =
            _byMain({6, 12, 15, 18, 22, 26, 32, 37, 43, 50, 56, 62, 68, 78, 88, 100, 120, 140, 170, 195, 240});

        // These letters change inside a main step: a is -310 up to 40 mm and -320 up to 50 mm,
        // where _byMain could hold only one value for the step from 30 to 50. Where two
        // neighbouring ranges agree, as 14 and 18 do here, both keys are still listed, so a key
        // list may use either.
        out.byRange["a"] = _byRange({{3, -270},   {6, -270},   {10, -280},  {14, -290},  {18, -290},  {24, -300},
                                     {30, -300},  {40, -310},  {50, -320},  {65, -340},  {80, -360},  {100, -380},
                                     {120, -410}, {140, -460}, {160, -520}, {180, -580}, {200, -660}, {225, -740},
                                     {250, -820}, {280, -920}, {315, -1050}, {355, -1200}, {400, -1350},
                                     {450, -1500}, {500, -1650}});
        out.byRange["b"] = _byRange({{3, -140},  {6, -140},  {10, -150}, {14, -150}, {18, -150}, {24, -160},
                                     {30, -160}, {40, -170}, {50, -180}, {65, -190}, {80, -200}, {100, -220},
                                     {120, -240}, {140, -260}, {160, -280}, {180, -310}, {200, -340}, {225, -380},
                                     {250, -420}, {280, -480}, {315, -540}, {355, -600}, {400, -680},
                                     {450, -760}, {500, -840}});
        out.byRange["c"] = _byRange({{3, -60},   {6, -70},   {10, -80},  {14, -95},  {18, -95},  {24, -110},
                                     {30, -110}, {40, -120}, {50, -130}, {65, -140}, {80, -150}, {100, -170},
                                     {120, -180}, {140, -200}, {160, -210}, {180, -230}, {200, -240}, {225, -260},
                                     {250, -280}, {280, -300}, {315, -330}, {355, -360}, {400, -400},
                                     {450, -440}, {500, -480}});
        // From here on the values are positive and give the lower deviation ei, the edge of the
        // zone nearest the zero line.
        out.byRange["r"] = _byRange({{3, 10},     {6, 15},     {10, 19},    {14, 23},    {18, 23},    {24, 28},
                                     {30, 28},    {40, 34},    {50, 34},    {65, 41},    {80, 43},    {100, 51},
                                     {120, 54},   {140, 63},   {160, 65},   {180, 68},   {200, 77},   {225, 80},
                                     {250, 84},   {280, 94},   {315, 98},   {355, 108},  {400, 114},  {450, 126},
                                     {500, 132},  {560, 150},  {630, 155},  {710, 175},  {800, 185},  {900, 210},
                                     {1000, 220}, {1120, 250}, {1250, 260}, {1400, 300}, {1600, 330}, {1800, 370},
                                     {2000, 400}, {2240, 440}, {2500, 460}, {2800, 550}, {3150, 580}});
        out.byRange["s"] = _byRange({{3, 14},     {6, 19},     {10, 23},    {14, 28},     {18, 28},     {24, 35},
                                     {30, 35},    {40, 43},    {50, 43},    {65, 53},     {80, 59},     {100, 71},
                                     {120, 79},   {140, 92},   {160, 100},  {180, 108},   {200, 122},   {225, 130},
                                     {250, 140},  {280, 158},  {315, 170},  {355, 190},   {400, 208},   {450, 232},
                                     {500, 252},  {560, 280},  {630, 310},  {710, 340},   {800, 380},   {900, 430},
                                     {1000, 470}, {1120, 520}, {1250, 580}, {1400, 640},  {1600, 720},  {1800, 820},
                                     {2000, 920}, {2240, 1000}, {2500, 1100}, {2800, 1250}, {3150, 1400}});
        // The first key is 30, standing for over 24 up to 30 mm. Smaller keys find nothing, so no
        // t class arises for them.
        out.byRange["t"] = _byRange({{30, 41},     {40, 48},     {50, 54},     {65, 66},     {80, 75},
                                     {100, 91},    {120, 104},   {140, 122},   {160, 134},   {180, 146},
                                     {200, 166},   {225, 180},   {250, 196},   {280, 218},   {315, 240},
                                     {355, 268},   {400, 294},   {450, 330},   {500, 360},   {560, 400},
                                     {630, 450},   {710, 500},   {800, 560},   {900, 620},   {1000, 680},
                                     {1120, 780},  {1250, 840},  {1400, 960},  {1600, 1050}, {1800, 1200},
                                     {2000, 1350}, {2240, 1500}, {2500, 1650}, {2800, 1900}, {3150, 2100}});
        out.byRange["u"] = _byRange({{3, 18},      {6, 23},      {10, 28},     {14, 33},     {18, 33},
                                     {24, 41},     {30, 48},     {40, 60},     {50, 70},     {65, 87},
                                     {80, 102},    {100, 124},   {120, 144},   {140, 170},   {160, 190},
                                     {180, 210},   {200, 236},   {225, 258},   {250, 284},   {280, 315},
                                     {315, 350},   {355, 390},   {400, 435},   {450, 490},   {500, 540},
                                     {560, 600},   {630, 660},   {710, 740},   {800, 840},   {900, 940},
                                     {1000, 1050}, {1120, 1150}, {1250, 1300}, {1400, 1450}, {1600, 1600},
                                     {1800, 1850}, {2000, 2000}, {2240, 2300}, {2500, 2500}, {2800, 2900},
                                     {3150, 3200}});
        // Starts at 18, which here stands for over 14 up to 18 mm, and ends at 500; keys outside
        // give no class.
        out.byRange["v"] = _byRange({{18, 39},   {24, 47},   {30, 55},   {40, 68},   {50, 81},   {65, 102},
                                     {80, 120},  {100, 146}, {120, 172}, {140, 202}, {160, 228}, {180, 252},
                                     {200, 284}, {225, 310}, {250, 340}, {280, 385}, {315, 425}, {355, 475},
                                     {400, 530}, {450, 595}, {500, 660}});
        out.byRange["x"] = _byRange({{3, 20},    {6, 28},    {10, 34},   {14, 40},   {18, 45},   {24, 54},
                                     {30, 64},   {40, 80},   {50, 97},   {65, 122},  {80, 146},  {100, 178},
                                     {120, 210}, {140, 248}, {160, 280}, {180, 310}, {200, 350}, {225, 385},
                                     {250, 425}, {280, 475}, {315, 525}, {355, 590}, {400, 660}, {450, 740},
                                     {500, 820}});
        // Starts at 24, for over 18 up to 24 mm.
        out.byRange["y"] = _byRange({{24, 63},   {30, 75},   {40, 94},   {50, 114},  {65, 144},  {80, 174},
                                     {100, 214}, {120, 254}, {140, 300}, {160, 340}, {180, 380}, {200, 425},
                                     {225, 470}, {250, 520}, {280, 580}, {315, 650}, {355, 730}, {400, 820},
                                     {450, 920}, {500, 1000}});
        out.byRange["z"] = _byRange({{3, 26},    {6, 35},    {10, 42},   {14, 50},   {18, 60},    {24, 73},
                                     {30, 88},   {40, 112},  {50, 136},  {65, 172},  {80, 210},   {100, 258},
                                     {120, 310}, {140, 365}, {160, 415}, {180, 465}, {200, 520},  {225, 575},
                                     {250, 640}, {280, 710}, {315, 790}, {355, 900}, {400, 1000}, {450, 1100},
                                     {500, 1250}});
        out.byRange["za"] = _byRange({{3, 32},     {6, 42},     {10, 52},    {14, 64},    {18, 77},
                                      {24, 98},    {30, 118},   {40, 148},   {50, 180},   {65, 226},
                                      {80, 274},   {100, 335},  {120, 400},  {140, 470},  {160, 535},
                                      {180, 600},  {200, 670},  {225, 740},  {250, 820},  {280, 920},
                                      {315, 1000}, {355, 1150}, {400, 1300}, {450, 1450}, {500, 1600}});
        out.byRange["zb"] = _byRange({{3, 40},     {6, 50},     {10, 67},    {14, 90},    {18, 108},
                                      {24, 136},   {30, 160},   {40, 200},   {50, 242},   {65, 300},
                                      {80, 360},   {100, 445},  {120, 525},  {140, 620},  {160, 700},
                                      {180, 780},  {200, 880},  {225, 960},  {250, 1050}, {280, 1200},
                                      {315, 1300}, {355, 1500}, {400, 1650}, {450, 1850}, {500, 2100}});
        out.byRange["zc"] = _byRange({{3, 60},     {6, 80},     {10, 97},    {14, 130},   {18, 150},
                                      {24, 188},   {30, 218},   {40, 274},   {50, 325},   {65, 405},
                                      {80, 480},   {100, 585},  {120, 690},  {140, 800},  {160, 900},
                                      {180, 1000}, {200, 1150}, {225, 1250}, {250, 1350}, {280, 1550},
                                      {315, 1700}, {355, 1900}, {400, 2100}, {450, 2400}, {500, 2600}});
        return out;
    }();
    return d;
}

// Matches the key exactly and never falls back to a neighbouring range, so a key that is not
// tabulated gives an empty result instead of a wrong number.
std::optional<double> _lookup(const Row &row, int key)
{
    const auto it = row.find(key);
    return it == row.end() ? std::nullopt : std::optional<double>(it->second);
}

bool _isOneOf(const QString &letter, std::initializer_list<const char *> letters)
{
    // The comparison is case-sensitive, so hole letters must be lowered before they are passed in.
    return std::any_of(letters.begin(), letters.end(), [&letter](const char *l) { return letter == QLatin1String(l); });
}

} // namespace

// Returns the width of the zone in µm, or NaN when the grade is outside 1 to 18 or the key is
// above 3150. Callers test for NaN first and may then rely on the key having a main step.
double standardTolerance(int grade, int key)
{
    const int step = _mainStep(key);
    if (step < 0 || grade < 1 || grade > 18) {
        return std::nan("");
    }
    if (grade <= 11) {
        return kIt[grade - 1][step];
    }
    // Grades 17 and 18 recurse twice, since five below is still above 11. For key 50, IT17 = 10 *
    // IT12 = 100 * IT7 = 100 * 25 = 2500 µm.
    return 10 * standardTolerance(grade - 5, key);
}

// Returns the deviation of the edge nearest the zero line: es, zero or negative, for a to h, and
// ei for the letters from j on. js has no row and gives an empty result, so the cell functions
// deal with it before calling here.
std::optional<double> shaftDeviation(const QString &letter, int grade, int key)
{
    const Deviations &d = _deviations();
    const std::string name = letter.toStdString();
    if (name == "j") {
        const char *row = grade <= 6 ? "j6" : grade == 7 ? "j7" : "j8";
        return _lookup(d.byMain.at(row), kMainSteps[static_cast<size_t>(std::max(0, _mainStep(key)))]);
    }
    // The stored k row holds only for grades 4 to 7, so the other grades must be answered before
    // the general lookup below would return it.
    if (name == "k" && (grade < 4 || grade > 7)) {
        return _mainStep(key) < 0 ? std::nullopt : std::optional<double>(0.0);
    }
    // The key must be one of the letter's own ranges here; it is not rounded up to a main step as
    // in the lookup below.
    if (const auto it = d.byRange.find(name); it != d.byRange.end()) {
        return _lookup(it->second, key);
    }
    // A key inside a main step is moved up to the step's limit first, which lets split key lists
    // serve these letters too: d at key 65 uses the entry for 80, which is -100.
    if (const auto it = d.byMain.find(name); it != d.byMain.end()) {
        const int step = _mainStep(key);
        return step < 0 ? std::nullopt : _lookup(it->second, kMainSteps[static_cast<size_t>(step)]);
    }
    return std::nullopt;
}

// The cell holds the upper deviation first and the lower second. For key 50, g6 has es = -9 and a
// width of 16, giving -9 and -25; k6 has ei = 2, giving 18 and 2.
std::optional<ToleranceCell> shaftCell(const QString &letter, int grade, int key)
{
    const double it = standardTolerance(grade, key);
    if (std::isnan(it)) {
        return std::nullopt;
    }
    // js lies evenly about the zero line, so the width alone fixes it: js7 at key 50 is +12.5 and
    // -12.5.
    if (letter == QLatin1String("js")) {
        return ToleranceCell{it / 2, -it / 2};
    }
    const auto deviation = shaftDeviation(letter, grade, key);
    if (!deviation) {
        return std::nullopt;
    }
    // For these letters the tabulated value is the upper edge, so the width is subtracted; for the
    // others it is the lower edge and the width is added. A letter missing from this list would
    // have its zone on the wrong side of its deviation.
    if (_isOneOf(letter, {"a", "b", "c", "cd", "d", "e", "ef", "f", "fg", "g", "h"})) {
        return ToleranceCell{*deviation, *deviation - it};
    }
    return ToleranceCell{*deviation + it, *deviation};
}

// Accepts the hole letter in upper case and lowers it to find the shaft row. A to H are the shaft
// zones mirrored about the zero line, J has its own table, and from K on the mirrored value may be
// corrected by Δ.
std::optional<ToleranceCell> holeCell(const QString &letter, int grade, int key)
{
    const double it = standardTolerance(grade, key);
    if (std::isnan(it)) {
        return std::nullopt;
    }
    const QString shaft = letter.toLower();
    if (shaft == QLatin1String("js")) {
        return ToleranceCell{it / 2, -it / 2};
    }
    if (shaft == QLatin1String("j")) {
        // J9 is the symmetric zone; J6..J8 carry tabulated upper deviations.
        if (grade == 9) {
            return ToleranceCell{it / 2, -it / 2};
        }
        // Upper deviations by grade, one for each of the 13 main steps up to 500 mm. J7 at key 50
        // takes 14 from the sixth column, and with a width of 25 the cell is 14 and -11.
        static const std::map<int, std::array<double, 13>> upper{
            {6, {2, 5, 5, 6, 8, 10, 13, 16, 18, 22, 25, 29, 33}},
            {7, {4, 6, 8, 10, 12, 14, 18, 22, 26, 30, 36, 39, 43}},
            {8, {6, 10, 12, 15, 20, 24, 28, 34, 41, 47, 55, 60, 66}},
        };
        const int step = _mainStep(key);
        const auto row = upper.find(grade);
        // The column index must be checked at both ends: kMainSteps has 21 steps, but these rows
        // have only 13.
        if (row == upper.end() || step < 0 || step >= 13) {
            return std::nullopt;
        }
        const double es = row->second[static_cast<size_t>(step)];
        return ToleranceCell{es, es - it};
    }
    // Mirroring turns the shaft's upper edge into the hole's lower edge, so the width is added
    // above it. G7 at key 50: es = -9 gives a lower deviation of 9 and an upper one of 9 + 25 =
    // 34.
    if (_isOneOf(shaft, {"a", "b", "c", "cd", "d", "e", "ef", "f", "fg", "g", "h"})) {
        const auto es = shaftDeviation(shaft, grade, key);
        if (!es) {
            return std::nullopt;
        }
        // 0.0 - es: the H zone's lower deviation must be +0, not -0.
        return ToleranceCell{0.0 - *es + it, 0.0 - *es};
    }
    // K..ZC: ES mirrors the shaft's ei; for the fine grades the difference
    // Δ = ITn - IT(n-1) keeps hole and shaft fits alike (sizes over 3 mm up
    // to 500 mm only).
    const bool inDeltaSizes = key > 3 && key <= 500;
    // Grade 1 is left out because there is no grade 0: standardTolerance would return NaN and
    // spoil every sum below. For key 50 and grade 7, Δ = 25 - 16 = 9.
    const double delta = inDeltaSizes && grade >= 2 ? it - standardTolerance(grade - 1, key) : 0;
    double es = 0;
    // Grade 6 is passed whatever the real grade, because shaftDeviation answers 0 for k outside
    // grades 4 to 7. The result can be dereferenced: the k row covers all 21 steps, and the NaN
    // test above has ruled out larger keys. K7 at key 50: -2 + 9 = 7, so the cell is 7 and -18.
    if (shaft == QLatin1String("k")) {
        // Up to grade 8 the k deviation of grades 4-7 with Δ; coarser grades 0.
        es = grade <= 8 ? -*shaftDeviation(shaft, 6, key) + delta : 0;
    } else if (shaft == QLatin1String("m")) {
        const auto ei = shaftDeviation(shaft, grade, key);
        if (!ei) {
            return std::nullopt;
        }
        // M8 at key 50: ei = 9 and Δ = 39 - 25 = 14, so es = 5 and the cell is 5 and -34.
        es = grade <= 8 ? -*ei + delta : -*ei;
        // The rule above would give -20 + (32 - 23) = -11 here, so the override has to come after
        // it.
        if (grade == 6 && key == 315) {
            es = -9; // the standard's own exception for M6 over 250 to 315 mm
        }
    } else if (shaft == QLatin1String("n")) {
        const auto ei = shaftDeviation(shaft, grade, key);
        if (!ei) {
            return std::nullopt;
        }
        // Above 500 mm Δ is 0, so this branch gives the plain mirrored value there for every
        // grade. N7 at key 50: -17 + 9 = -8, and the cell is -8 and -33.
        if (grade <= 8 || key > 500) {
            es = -*ei + delta;
        } else {
            es = key <= 3 ? -4 : 0; // coarse N grades: -4 up to 3 mm, 0 above
        }
    } else {
        const auto ei = shaftDeviation(shaft, grade, key);
        if (!ei) {
            return std::nullopt;
        }
        // For these letters Δ stops at grade 7, one grade earlier than for K, M and N. At key 50,
        // P7 is -26 + 9 = -17, while P8 stays at -26.
        es = -*ei + (grade <= 7 ? delta : 0);
    }
    return ToleranceCell{es, es - it};
}

// Names each class by letter and grade, such as "H7", keeping the letter's case as given in the
// run. Both ends of the grade span are included, and run.keys must point to a list, as it is
// dereferenced unchecked.
ToleranceTable buildTable(const std::vector<CodeRun> &runs, bool hole)
{
    ToleranceTable table;
    for (const CodeRun &run : runs) {
        const QString letter = QString::fromLatin1(run.letter);
        for (int grade = run.from; grade <= run.to; ++grade) {
            SizeRangeMap ranges;
            for (int key : *run.keys) {
                const auto cell = hole ? holeCell(letter, grade, key) : shaftCell(letter, grade, key);
                // A size without a value is skipped, but the class itself is still entered below,
                // even if its map of ranges stays empty.
                if (cell) {
                    ranges.emplace(key, *cell);
                }
            }
            table.emplace(letter + QString::number(grade), std::move(ranges));
        }
    }
    return table;
}

namespace keys {

namespace {
// Appends the parts as they come, without sorting or removing duplicates, so the parts must be
// given in ascending order and must not overlap.
std::vector<int> _join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const auto &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}
// These two lists continue any short list that ends at 50: kMiddle runs from over 50 to 500 mm and
// kHigh from there to 3150. They must stay above the lists that use them, since objects in a file
// are initialised from top to bottom.
const std::vector<int> kMiddle{65, 80, 100, 120, 140, 160, 180, 200, 225, 250, 280, 315, 355, 400, 450, 500};
const std::vector<int> kHigh{560, 630, 710, 800, 900, 1000, 1120, 1250, 1400, 1600, 1800, 2000, 2240, 2500, 2800, 3150};
} // namespace

// The lists cut from kMainSteps count positions, not sizes: 13 steps end at 500 and 6 steps end at
// 50. Inserting a step into the array would shift these ends.
const std::vector<int> main3150{kMainSteps.begin(), kMainSteps.end()};
const std::vector<int> mainFrom6{kMainSteps.begin() + 1, kMainSteps.end()};
const std::vector<int> main500{kMainSteps.begin(), kMainSteps.begin() + 13};
const std::vector<int> main50{kMainSteps.begin(), kMainSteps.begin() + 6};
const std::vector<int> small{3, 6, 10};
const std::vector<int> firstOnly{3};
// A key means "over the previous key in the same list", so 40 and 50 here divide the step from 30
// to 50. That suits letters such as c, with -120 and -130; the next list leaves 40 out, and its 50
// covers the whole step.
const std::vector<int> split500 = _join({{3, 6, 10, 18, 30, 40, 50}, kMiddle});
const std::vector<int> middleSplit500 = _join({{3, 6, 10, 18, 30, 50}, kMiddle});
const std::vector<int> middleSplit3150 = _join({middleSplit500, kHigh});
// Begins at 30 like the t row itself; smaller keys would find no value.
const std::vector<int> tShort{30, 40, 50};
const std::vector<int> t500 = _join({tShort, kMiddle});
const std::vector<int> tLong = _join({tShort, kMiddle, kHigh});
// Splits at 24, where u changes from 41 to 48, but not at 14, since u is 33 for both 14 and 18.
const std::vector<int> uShort{3, 6, 10, 18, 24, 30, 40, 50};
const std::vector<int> u500 = _join({uShort, kMiddle});
const std::vector<int> u3150 = _join({uShort, kMiddle, kHigh});
const std::vector<int> vShort{18, 24, 30, 40, 50};
const std::vector<int> vLong = _join({vShort, kMiddle});
// Also splits at 14, because x differs there: 40 up to 14 mm and 45 up to 18 mm.
const std::vector<int> xShort{3, 6, 10, 14, 18, 24, 30, 40, 50};
const std::vector<int> xLong = _join({xShort, kMiddle});
const std::vector<int> yShort{24, 30, 40, 50};
const std::vector<int> yLong = _join({yShort, kMiddle});

} // namespace keys

} // namespace veltra_edit::iso_tolerance::iso286
