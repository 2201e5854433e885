/*
 * Checks the thread formula sets against worked sizes, mostly through the common base class, so
 * that the overrides and the defaults are both exercised. Separate tests cover the rounding
 * helpers, the values at d = P = 1, the drill lookup and the metric coefficients. Comparisons are
 * exact, without a tolerance: a changed factor, a different rounding order or a moved rounding
 * step can show up as a difference in the last decimal.
 */
#include "veltra_edit/features/tool_threading/formulas/formulas_ba.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_bsf.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_bsw.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_egm.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_egmf.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_g.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_m.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_pg.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_un.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_unc.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_unef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace veltra_edit::threading;

namespace {

constexpr double NA = kNotApplicable;

TEST(ThreadingRounding, HalvesGoAwayFromZero)
{
    // Expected results for the same x at three and two decimals. The halves are the telling cases:
    // 0.375 gives 0.38 and -1.0005 gives -1.001, away from zero on both sides.
    struct Case {
        double x, to3, to2;
    } cases[] = {
        {0.5725, 0.573, 0.57}, {0.54125, 0.541, 0.54}, {-0.226869, -0.227, -0.23},
        {0.375, 0.375, 0.38},  {0.675, 0.675, 0.68},   {-1.0005, -1.001, -1.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ThreadingFormulas::roundTo3(c.x), c.to3) << c.x;
        EXPECT_EQ(ThreadingFormulas::roundTo2(c.x), c.to2) << c.x;
    }
}

// One row per published example: every quantity of the set at (d, P).
struct FormulaCase {
    const char *name;
    std::shared_ptr<ThreadingFormulas> f;
    double d, P;
    // Expected results in the order in which the loop checks them. NA marks a quantity left at the
    // base class default; a drill of -2.0 means that the table has no entry for d.
    double h, h1, h3, d1, d2, d3, r, drill;
};

TEST(ThreadingFormulas, PublishedExamplesPerStandard)
{
    // Some rows pin down the rounding order. G and BSW share d = 20.955 and P = 1.814, yet d1 is
    // 18.631 for G, which doubles the rounded depth, and 18.632 for BSW, which does not. PG 29
    // lies above the table limit, so its drill equals d3: 37 - 2 * 0.76 = 35.48.
    const FormulaCase cases[] = {
        {"M 10", std::make_shared<FormulasM>(), 10, 1.5, NA, 0.812, 0.92, 8.376, 9.026, 8.16, 0.217, 8.5},
        {"MF 10x1", std::make_shared<FormulasM>(), 10, 1, NA, 0.541, 0.613, 8.917, 9.35, 8.773, 0.144, 9.0},
        {"M 0.5", std::make_shared<FormulasM>(), 0.5, 0.125, NA, 0.068, 0.077, 0.365, 0.419, 0.347, 0.018, 0.38},
        {"UNC 1/4-20", std::make_shared<FormulasUNC>(), 6.35, 1.27, NA, 0.688, 0.779, 4.974, 5.525, 4.792, NA, 5.1},
        {"UNC No 10-24", std::make_shared<FormulasUNC>(), 4.826, 1.058, NA, 0.573, 0.649, 3.68, 4.139, 3.528, NA,
         3.9},
        {"UNEF 9/16-24", std::make_shared<FormulasUNEF>(), 14.288, 1.058, NA, 0.573, 0.649, 13.142, 13.601, 12.99,
         NA, 13.2},
        {"UNF 1-3/8-12", std::make_shared<FormulasUN>(), 34.925, 2.117, NA, 1.146, 1.298, 32.633, 33.55, 32.329, NA,
         33.76},
        {"EGMF 10x1.25", std::make_shared<FormulasEGMF>(), 11.624, 1.25, 1.083, 0.541, 0.813, 10.271, 10.812, NA,
         0.18, 10.4},
        {"EGM 10", std::make_shared<FormulasEGM>(), 11.948, 1.5, NA, 0.65, 0.975, 10.324, 10.974, NA, 0.216, 10.5},
        {"EGM 8", std::make_shared<FormulasEGM>(), 9.624, 1.25, NA, 0.541, 0.813, 8.271, 8.812, NA, 0.18, 8.4},
        {"G 1/2", std::make_shared<FormulasG>(), 20.955, 1.814, NA, 1.162, 1.452, 18.631, 19.793, 18.631, NA, 19.0},
        {"BSW 1/2", std::make_shared<FormulasBSW>(), 12.7, 2.117, NA, 1.356, 1.694, 9.989, 11.344, 9.989, NA, 10.5},
        {"BSW on G's 1/2", std::make_shared<FormulasBSW>(), 20.955, 1.814, NA, 1.162, 1.452, 18.632, 19.793, 18.632,
         NA, -2.0},
        {"BSF 1/2", std::make_shared<FormulasBSF>(), 12.7, 1.587, NA, 1.016, 1.27, 10.668, 11.684, 10.668, NA, 11.1},
        {"PG 7", std::make_shared<FormulasPG>(), 12.5, 1.27, NA, 0.61, 0.76, 11.28, 11.89, 11.28, NA, 11.4},
        {"PG 29", std::make_shared<FormulasPG>(), 37, 1.588, NA, 0.76, 0.95, 35.48, 36.24, 35.48, NA, 35.48},
        {"BA 0", std::make_shared<FormulasBA>(), 6, 1, NA, 0.6, NA, NA, 5.4, 4.8, NA, 5.0},
    };
    for (const FormulaCase &c : cases) {
        // Names the failing row, since the expectations below are the same for all rows; a failed
        // one does not stop the rest.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.f->h(c.P), c.h);
        EXPECT_EQ(c.f->h1(c.P), c.h1);
        EXPECT_EQ(c.f->h3(c.P), c.h3);
        EXPECT_EQ(c.f->d1(c.d, c.P), c.d1);
        EXPECT_EQ(c.f->d2(c.d, c.P), c.d2);
        EXPECT_EQ(c.f->d3(c.d, c.P), c.d3);
        EXPECT_EQ(c.f->r(c.P), c.r);
        EXPECT_EQ(c.f->diameter(c.d, c.P), c.drill);
    }
}

TEST(ThreadingFormulas, ProbeNeverGivesMinusOneForADefinedQuantity)
{
    // The calculator leaves a line out only on exactly -1 at d = P = 1.
    EXPECT_EQ(FormulasM().d3(1, 1), -0.227);
    // The depth is rounded to 0.64 before doubling, hence 1 - 1.28; the BSF value below keeps more
    // digits and ends in -0.281.
    EXPECT_EQ(FormulasG().d1(1, 1), -0.28);
    EXPECT_EQ(FormulasBSF().d1(1, 1), -0.281);
    EXPECT_EQ(FormulasPG().d3(1, 1), 0.04);
    // The height 0.866 gives a depth of 0.541, and 1 - 1.082 = -0.082.
    EXPECT_EQ(FormulasUNC().d1(1, 1), -0.082);
    EXPECT_EQ(FormulasM().diameter(1, 1), 0.0);
    EXPECT_EQ(FormulasBA().diameter(1, 1), 0.75);
    // A missing table entry gives -2, so it stays distinct from the -1 of an undefined quantity.
    EXPECT_EQ(FormulasUNC().diameter(1, 1), kNoDrill);
}

// Neighbouring keys show that the lookup has no tolerance: UNF knows 17.462 but not 17.463, BSW
// knows 19.051 but not 19.05. For PG the limit itself still belongs to the table: 36.9 is not
// greater than 36.9, is looked up and has no entry, while 47 is computed as 47 - 1.52 = 45.48.
TEST(ThreadingDrills, LookupIsExactAndPgSwitchesAboveThreshold)
{
    struct Case {
        const char *name;
        std::shared_ptr<ThreadingFormulas> f;
        double d, P, drill;
    } cases[] = {
        {"M 0.9", std::make_shared<FormulasM>(), 0.9, 0.225, 0.68},
        {"PG 21 table", std::make_shared<FormulasPG>(), 28.3, 1.588, 26.9},
        {"PG 36 computed", std::make_shared<FormulasPG>(), 47, 1.588, 45.48},
        {"PG 42 computed", std::make_shared<FormulasPG>(), 54, 1.588, 52.48},
        {"PG 48 computed", std::make_shared<FormulasPG>(), 59.3, 1.588, 57.78},
        {"PG at 36.9 is looked up", std::make_shared<FormulasPG>(), 36.9, 1.588, kNoDrill},
        {"UNF 11/16 own key", std::make_shared<FormulasUN>(), 17.462, 1.411, 16.1},
        {"UNF with BSF's key", std::make_shared<FormulasUN>(), 17.463, 1.411, kNoDrill},
        {"BSW 3/4 own key", std::make_shared<FormulasBSW>(), 19.051, 2.54, 16.3},
        {"BSW with the 19.05 key", std::make_shared<FormulasBSW>(), 19.05, 2.54, kNoDrill},
        {"BSF extra key 88.9", std::make_shared<FormulasBSF>(), 88.9, 5.08, 82.5},
        {"G extra key 81.534", std::make_shared<FormulasG>(), 81.534, 2.309, 79.0},
        {"EGMF 20x1.5", std::make_shared<FormulasEGMF>(), 21.948, 1.5, 20.5},
        {"EGMF 20x2", std::make_shared<FormulasEGMF>(), 22.598, 2, 20.5},
        {"UNC absent 1.0", std::make_shared<FormulasUNC>(), 1.0, 1.0, kNoDrill},
        {"BA 14", std::make_shared<FormulasBA>(), 1.0, 0.231, 0.75},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.f->diameter(c.d, c.P), c.drill) << c.name;
    }
}

} // namespace

// The metric thread's dimensions follow from the fundamental triangle of
// height H = P * sqrt(3) / 2: nut depth 5/8 H, bolt depth 17/24 H, root
// radius H / 6, minor diameters d - 2 * 5/8 H and d - 2 * 17/24 H, pitch
// diameter d - 3/4 H. A pitch of 1000 shows every digit of a coefficient
// through the rounding to three decimals; the usual pitches show that d
// enters with its own value.
TEST(ThreadingFormulas, MetricCoefficientsFollowTheFundamentalTriangle)
{
    const double H = std::sqrt(3.0) / 2;  // per unit of pitch
    // Rounds by its own route, on the absolute value with the sign restored, so that roundTo3 is
    // not checked against itself. -0.2268 becomes 226.8 + 0.5, floored to 227, and so -0.227.
    const auto r3 = [](double x) { return std::copysign(std::floor(std::fabs(x) * 1000 + 0.5), x) / 1000; };
    // With d = 0 the first size leaves just the pitch term in the diameters: d1 is -1082.532, the
    // factor 1.082532 in full.
    const struct {
        double d, P;
    } sizes[] = {{0, 1000}, {1.6, 0.35}, {8, 1.25}, {10, 1.5}, {24, 3}, {64, 6}, {100, 2}};
    const FormulasM metric;
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << "d " << s.d << " P " << s.P);
        EXPECT_EQ(metric.h1(s.P), r3(s.P * H * 5 / 8));
        EXPECT_EQ(metric.h3(s.P), r3(s.P * H * 17 / 24));
        EXPECT_EQ(metric.r(s.P), r3(s.P * H / 6));
        EXPECT_EQ(metric.d1(s.d, s.P), r3(s.d - 2 * s.P * H * 5 / 8));
        EXPECT_EQ(metric.d2(s.d, s.P), r3(s.d - s.P * H * 3 / 4));
        EXPECT_EQ(metric.d3(s.d, s.P), r3(s.d - 2 * s.P * H * 17 / 24));
        // The height underlies the metric factors, but the set does not report it.
        EXPECT_EQ(metric.h(s.P), NA);
    }
    // The insert threads share the triangle for their height and diameters.
    const FormulasEGMF egmf;
    const FormulasEGM egm;
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << "insert d " << s.d << " P " << s.P);
        // Of the two insert sets, EGMF alone reports the height, so this check stays outside the
        // inner loop.
        EXPECT_EQ(egmf.h(s.P), r3(s.P * H));
        // The casts give the list one element type, which the loop needs to deduce it. h1, h3 and
        // r are not compared here because the insert sets use other factors for them: h1 is 0.433
        // P, not 5/8 H, about 0.541 P.
        for (const ThreadingFormulas *f : {static_cast<const ThreadingFormulas *>(&egmf),
                                           static_cast<const ThreadingFormulas *>(&egm)}) {
            EXPECT_EQ(f->d1(s.d, s.P), r3(s.d - 2 * s.P * H * 5 / 8));
            EXPECT_EQ(f->d2(s.d, s.P), r3(s.d - s.P * H * 3 / 4));
        }
    }
}
