// Fixed places of the main window's right panel: its width and its boxes,
// laid out again by RightPanelResize when the window's height changes.
#pragma once

#include <QRect>

inline constexpr int kRightPanelWidth = 230;
inline constexpr int kBoxLeft = 5, kBoxWidth = 220;
inline constexpr int kViewBoxHeight = 78, kViewBoxBottomGap = 3;
inline const QRect kSendBox(kBoxLeft, 3, kBoxWidth, 198);
inline const QRect kCompanyBox(kBoxLeft, 201, kBoxWidth, 47);
inline const QRect kTemplateBox(kBoxLeft, 248, kBoxWidth, 114);
inline constexpr int kEditBoxMinHeight = 320;
