// The main window's view controls: the zoom list and typed zoom, the page
// number box and buttons, and the quarter turns.
#include "ui/Main.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <optional>

#include "document/RotateImage.h"
#include "document/ViewControls.h"
#include "store/ZelmarPaths.h"
#include "ui/Dialogs.h"

void TMainForm::RestoreZoom() {
  // ScalesIndex may be missing (whole page), an entry, or -1 (a typed zoom).
  static constexpr TStringSetting kScalesIndexText{u"History", u"ScalesIndex", u""};
  // With no stored entry the zoom falls back to the whole-page entry.
  int index = iScaleWholePageIndex;
  if (SettingExists(kScalesIndexText)) index = ReadSetting(settings::ScalesIndex);
  // A typed zoom is clamped to the allowed range and shown as a percentage, so 1.25 shows "125%".
  // The last list index is set to whole page, so a later bad typed entry falls back there.
  if (index == -1) {
    const double value = std::clamp(ReadSetting(settings::ScaleValue), kMinScale, kMaxScale);
    FaxImage->SetScale(static_cast<float>(value));
    ScalesCBx->setCurrentIndex(-1);
    ScalesCBx->setEditText(QString::number(RoundEven(value * 100)) + QLatin1Char('%'));
    iLastScaleIndex = static_cast<unsigned>(iScaleWholePageIndex);
    return;
  }
  // A stored index beyond the current list is pulled into range.
  index = std::clamp(index, 0, ScalesCBx->count() - 1);
  iLastScaleIndex = static_cast<unsigned>(index);
  ScalesCBx->setCurrentIndex(index);
}

void TMainForm::FillScales() {
  ScalesCBx->clear();
  for (const TScaleEntry& e : ScaleEntries()) ScalesCBx->addItem(e.Text, e.Value);
  // The whole-page entry is always the last one in the list.
  iScaleWholePageIndex = ScalesCBx->count() - 1;
}

void TMainForm::ApplyScale() {
  if (!FaxImage || FaxImage->FaxWidth() <= 0 || FaxImage->FaxHeight() <= 0) return;
  // The flag is set before the index check, so a typed zoom (index -1) still counts as set while
  // its scale is left alone.
  bOnceSetScale = true;
  const int index = ScalesCBx->currentIndex();
  if (index < 0) return;
  const QSize shown = ShownPageSize(FaxImage->FaxWidth(), FaxImage->FaxHeight(), FaxImage->Orientation());
  const TScaleResult r = ComputeScale(ScalesCBx->itemData(index).toInt(), shown, FaxImage->size(),
                                      QPoint(FaxImage->FaxLeft(), FaxImage->FaxTop()));
  // A new scale is set and moved inside one update bracket. With the same scale, only the origin
  // moves and the stamps are laid out again.
  if (static_cast<float>(r.Scale) != FaxImage->Scale()) {
    FaxImage->BeginUpdate();
    FaxImage->SetScale(static_cast<float>(r.Scale));
    FaxImage->MoveTo(r.Origin);
    FaxImage->EndUpdate();
  } else {
    FaxImage->MoveTo(r.Origin);
    FaxImage->RelayoutStamps();
  }
  // Remembered so a rejected typed zoom can return to this entry.
  iLastScaleIndex = static_cast<unsigned>(index);
}

void TMainForm::SelectScale(int index) {
  TWaitCursor busy;
  ScalesCBx->setCurrentIndex(index);
  ApplyScale();
}

void TMainForm::EnterTypedZoom() {
  TWaitCursor busy;
  ScalesCBx->hidePopup();
  const std::optional<double> p = ParseTypedZoom(ScalesCBx->currentText());
  // Unparsable text restores the last list entry.
  if (!p) {
    ScalesCBx->setCurrentIndex(static_cast<int>(iLastScaleIndex));
    return;
  }
  // The typed value is a percentage, so 150 becomes 1.5. The box then shows the scale the view
  // reports back.
  FaxImage->SetScale(static_cast<float>(*p / 100));
  ScalesCBx->setCurrentIndex(-1);
  ScalesCBx->setEditText(TypedZoomText(FaxImage->Scale()));
}

void TMainForm::StepZoom(int direction) {
  const double scale = ::StepZoom(FaxImage->Scale(), direction);
  FaxImage->SetScale(static_cast<float>(scale));
  // A stepped zoom is no list entry, so the list selection is cleared.
  ScalesCBx->setCurrentIndex(-1);
  ScalesCBx->setEditText(StepZoomText(FaxImage->Scale()));
}

void TMainForm::UpdatePageButtons() {
  const int index = FaxImage->PageIndex(), count = FaxImage->PageCount();
  // Pages are numbered from 1 to PageCount.
  PrevBtn->setEnabled(index > 1);
  NextBtn->setEnabled(index < count);
}

void TMainForm::ChangePage(int index) {
  {
    // The wait cursor shows only for pages over 1000 pixels on a side. The block ends it before
    // the labels update.
    TWaitCursor busy(std::max(FaxImage->FaxVisibleHeight, FaxImage->FaxVisibleWidth) > 1000);
    FaxImage->SetPageIndex(index);
  }
  UpdateCaption();
  PageEd->setText(QString::number(FaxImage->PageIndex()));
  PageLb->setText(QStringLiteral("/ ") + QString::number(FaxImage->PageCount()));
  UpdatePageButtons();
}

void TMainForm::PrevPage() {
  if (FaxImage->PageIndex() > 1) ChangePage(FaxImage->PageIndex() - 1);
}

void TMainForm::NextPage() {
  if (FaxImage->PageIndex() < FaxImage->PageCount()) ChangePage(FaxImage->PageIndex() + 1);
}

void TMainForm::PageEdChanged() {
  const int count = FaxImage->PageCount();
  // With one page or none, the box changes nothing.
  if (count <= 1) return;
  bool ok = false;
  int value = PageEd->text().toInt(&ok);
  if (!ok) value = 1;
  const int index = PageFromText(PageEd->text(), count);
  if (index != FaxImage->PageIndex()) {
    TWaitCursor busy(std::max(FaxImage->FaxVisibleHeight, FaxImage->FaxVisibleWidth) > 1000);
    FaxImage->SetPageIndex(index);
  }
  // When the chosen page differs from the number typed (or from 1 for text that isn't a number),
  // the box is rewritten with it.
  if (index != value) PageEd->setText(QString::number(index));
  UpdateCaption();
  UpdatePageButtons();
}

void TMainForm::Rotate(int step) {
  if (FaxImage->FaxWidth() <= 0) return;
  TWaitCursor busy(std::max(FaxImage->FaxVisibleHeight, FaxImage->FaxVisibleWidth) > 1000);
  FaxImage->BeginUpdate();
  // Adding 4 keeps the result in 0..3, so a counter-clockwise turn from 0 gives (0 - 1 + 4) % 4 =
  // 3. The zoom is refitted inside the same update.
  FaxImage->SetOrientation(static_cast<TOrientation>((FaxImage->Orientation() + step + 4) % 4));
  ApplyScale();
  FaxImage->EndUpdate();
}

void TMainForm::RotateClockwise() { Rotate(1); }
void TMainForm::RotateCounterClockwise() { Rotate(-1); }

