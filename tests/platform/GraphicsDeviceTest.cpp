// The device's state: what OpenGraphics sets, the background, reading back.
#include <gtest/gtest.h>

#include <climits>

#include "platform/Graphics.h"

namespace {

TEST(GraphicsDevice, OpenGraphicsRestoresPenStyleTextAndWholeScreenWindow) {
  ForceHeadless(true);
  OpenGraphics();
  EXPECT_EQ(ScreenMaxX(), 639);
  EXPECT_EQ(ScreenMaxY(), 479);
  SetPenColor(4);
  SetPenStyle(DottedLine, 0);
  SetTextLayout(RightText, BottomText);
  SetTextDirection(VerticalText);
  SetClipWindow(100, 100, 200, 200, true);
  SetBackground(9);
  ClearScreen();

  OpenGraphics();
  for (int x = 0; x < ScreenWidth; ++x) ASSERT_EQ(ReadPixel(x, 479), 0) << "screen not blank";
  DrawLine(0, 479, 639, 479);  // solid, white, over the whole screen
  for (int x = 0; x < ScreenWidth; ++x) ASSERT_EQ(ReadPixel(x, 479), 15) << x;
  DrawTextAt(0, 0, "\xDB");  // horizontal, left/top at the screen's corner
  EXPECT_EQ(ReadPixel(0, 0), 15);
  EXPECT_EQ(ReadPixel(7, 7), 15);
  EXPECT_EQ(ReadPixel(8, 0), 0);
  EXPECT_EQ(ReadPixel(0, 8), 0);
}

TEST(GraphicsDevice, ClearScreenFillsEveryPixelWhateverTheWindow) {
  ForceHeadless(true);
  OpenGraphics();
  SetClipWindow(10, 10, 20, 20, true);
  SetBackground(6);
  ClearScreen();
  const uint8_t* pixels = FramebufferPixels();
  for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) ASSERT_EQ(pixels[i], 6) << i;
}

TEST(GraphicsDevice, ReadPixelCountsFromTheWindowAndAnswersZeroOffTheScreen) {
  ForceHeadless(true);
  OpenGraphics();
  SetBackground(7);
  ClearScreen();
  SetPenColor(13);
  DrawLine(300, 200, 300, 200);
  EXPECT_EQ(ReadPixel(300, 200), 13);
  SetClipWindow(250, 150, 350, 250, true);
  EXPECT_EQ(ReadPixel(50, 50), 13);
  EXPECT_EQ(ReadPixel(-250, -150), 7);  // outside the window, still on the screen
  EXPECT_EQ(ReadPixel(-251, 0), 0);
  EXPECT_EQ(ReadPixel(390, 0), 0);
  EXPECT_EQ(ReadPixel(0, 330), 0);
  EXPECT_EQ(ReadPixel(INT_MAX, INT_MIN), 0);
}

TEST(GraphicsDevice, ColoursAreTakenModuloSixteenAndUnknownStylesDrawSolid) {
  ForceHeadless(true);
  OpenGraphics();
  SetPenColor(16 + 5);
  SetPenStyle(9, 0x0001);
  DrawLine(0, 0, 15, 0);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(ReadPixel(x, 0), 5) << x;
}

}  // namespace
