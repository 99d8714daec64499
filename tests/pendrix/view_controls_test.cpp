// Zoom arithmetic and the rules of the page number and zoom boxes.
#include <gtest/gtest.h>

#include "document/RotateImage.h"
#include "document/ViewControls.h"

namespace {

TEST(ViewControls, RoundsHalvesToEven) {
  const struct {
    double x;
    int r;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {88.37, 88}, {0.49, 0}, {523.26, 523}};
  for (const auto& c : cases) EXPECT_EQ(RoundEven(c.x), c.r) << c.x;
}

TEST(ViewControls, ZoomListEndsWithWholePage) {
  const auto& e = ScaleEntries();
  ASSERT_EQ(e.size(), 9);
  EXPECT_EQ(e.front().Text, QStringLiteral("100%"));
  EXPECT_EQ(e.at(7).Value, 65536);
  EXPECT_EQ(e.at(WholePageScaleIndex()).Text, QStringLiteral("Страница целиком"));
  EXPECT_EQ(e.at(WholePageScaleIndex()).Value, 131072);
}

// A 1728 x 2200 page in a 411 x 700 view.
TEST(ViewControls, FitsThePageIntoTheView) {
  const QSize page(1728, 2200), view(411, 700);
  const struct {
    const char* name;
    int value;
    TOrientation orientation;
    QPoint origin;
    double scale;
    QPoint expected;
  } cases[] = {
      {"whole page", kScaleWholePage, ar0, {0, 0}, 411.0 / 1728, {0, 88}},
      {"fit width", kScaleFitWidth, ar0, {0, 0}, 411.0 / 1728, {0, 88}},
      // A quarter turn: the landscape page is limited by the width, centred vertically.
      {"whole page turned", kScaleWholePage, ar90, {0, 0}, 411.0 / 2200, {0, 189}},
      {"fit width turned", kScaleFitWidth, ar270, {0, 0}, 411.0 / 2200, {0, 189}},
      // 100 %: the origin stays, but the page's right and bottom edges never
      // move inside the view.
      {"100% keeps origin", 100, ar0, {-300, -500}, 1.0, {-300, -500}},
      {"100% clamps", 100, ar0, {-5000, 40}, 1.0, {411 - 1728, 0}},
      {"5% centred page stays", 5, ar0, {10, 20}, 0.05, {10, 20}},
      {"5% page cannot leave", 5, ar0, {400, 700}, 0.05, {411 - 86, 700 - 110}},
  };
  for (const auto& c : cases) {
    const TScaleResult r = ComputeScale(c.value, ShownPageSize(page.width(), page.height(), c.orientation), view, c.origin);
    EXPECT_NEAR(r.Scale, c.scale, 1e-9) << c.name;
    EXPECT_EQ(r.Origin, c.expected) << c.name;
  }
}

TEST(ViewControls, PageNumberBoxRules) {
  const struct {
    const char* text;
    int count;
    int page;
  } cases[] = {{"99", 4, 4}, {"2", 4, 2}, {"", 4, 1}, {"x", 4, 1}, {"0", 4, 1}, {"-3", 4, 1}};
  for (const auto& c : cases) EXPECT_EQ(PageFromText(QString::fromUtf8(c.text), c.count), c.page) << c.text;
}

TEST(ViewControls, TypedZoom) {
  EXPECT_DOUBLE_EQ(ParseTypedZoom(QStringLiteral("150")).value(), 150);
  EXPECT_DOUBLE_EQ(ParseTypedZoom(QStringLiteral("150%")).value(), 150);
  EXPECT_DOUBLE_EQ(ParseTypedZoom(QStringLiteral("12,5")).value(), 12.5);
  // Not a number, or a zoom without a picture or beyond the bitmap limit.
  for (const char* bad : {"", "%", "abc", "0", "1", "100000"})
    EXPECT_FALSE(ParseTypedZoom(QString::fromUtf8(bad)).has_value()) << bad;
  EXPECT_EQ(TypedZoomText(1.5), QStringLiteral("150%"));
  EXPECT_EQ(TypedZoomText(1.0 / 3), QStringLiteral("33.3%"));
  EXPECT_TRUE(ZoomBoxAccepts(QLatin1Char('7')));
  EXPECT_TRUE(ZoomBoxAccepts(QLatin1Char(',')));
  EXPECT_FALSE(ZoomBoxAccepts(QLatin1Char('a')));
  EXPECT_FALSE(ZoomBoxAccepts(QLatin1Char('%')));
}

TEST(ViewControls, ZoomStepsStayWithinBounds) {
  double s = 1.0;
  for (int i = 0; i < 3; ++i) s = StepZoom(s, +1);
  EXPECT_NEAR(s, 1.15, 1e-9);
  EXPECT_EQ(StepZoomText(s), QStringLiteral("115%"));
  // Ctrl+minus never reaches a zoom of 0.
  s = 0.1;
  for (int i = 0; i < 5; ++i) s = StepZoom(s, -1);
  EXPECT_NEAR(s, 0.05, 1e-9);
  EXPECT_NEAR(StepZoom(kMaxScale, +1), kMaxScale, 1e-9);
}

}  // namespace
