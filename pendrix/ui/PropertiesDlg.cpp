// Document properties dialog.
#include "ui/PropertiesDlg.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

#include "store/faxkit32_common.h"
#include "ui/OutFile.h"

namespace {

QLabel* AddRow(QGroupBox* box, QGridLayout* grid, const QString& caption) {
  // Each call appends its caption and value below the rows already in the grid.
  const int row = grid->rowCount();
  auto* label = new QLabel(caption, box);
  label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);  // captions stay whole
  grid->addWidget(label, row, 0);
  // The value reads "unknown" until FillValues sets it, and it keeps that text when the fact
  // cannot be read.
  auto* value = new QLabel(QStringLiteral("unknown"), box);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // the caption gets its width first
  grid->addWidget(value, row, 1);
  return value;
}

}  // namespace

TPropertiesForm::TPropertiesForm(const QString& fileName, int pageNumber, QWidget* parent)
    : QDialog(parent), FileName(fileName), PageNumber(pageNumber) {
  setObjectName(QStringLiteral("PropertiesForm"));
  setWindowTitle(QStringLiteral("Свойства"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  if (parent) setFont(parent->font());
  // As wide as the longest caption beside the longest value (the time and
  // date) need in this font, and never narrower than the usual 251.
  const QFontMetrics m(font());
  const int width = std::max(251, m.horizontalAdvance(QStringLiteral("Количество страниц:")) +
                                      m.horizontalAdvance(QStringLiteral("00:00 00.00.0000")) + 40);
  setFixedSize(width, 276);

  auto* document = new QGroupBox(QStringLiteral("Свойства документа"), this);
  // Both group boxes are placed by hand, 8 px in from each side of the fixed width.
  document->setGeometry(8, 6, width - 16, 106);
  auto* grid = new QGridLayout(document);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setHorizontalSpacing(4);
  SizeLb = AddRow(document, grid, QStringLiteral("Размер:"));
  DateLb = AddRow(document, grid, QStringLiteral("Дата создания:"));
  grid->setColumnStretch(1, 1);
  PagesLb = AddRow(document, grid, QStringLiteral("Количество страниц:"));
  CurrentPageLb = AddRow(document, grid, QStringLiteral("Текущая страница:"));

  auto* page = new QGroupBox(QStringLiteral("Свойства страницы"), this);
  page->setGeometry(8, 118, width - 16, 112);
  grid = new QGridLayout(page);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setHorizontalSpacing(4);
  PageSizeLb = AddRow(page, grid, QStringLiteral("Размер:"));
  ResolutionLb = AddRow(page, grid, QStringLiteral("Разрешение:"));
  CompressionLb = AddRow(page, grid, QStringLiteral("Сжатие:"));
  DepthLb = AddRow(page, grid, QStringLiteral("Глубина цвета:"));
  grid->setColumnStretch(1, 1);

  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("OkBtn"));
  // The button is centred by hand: at width 251 its left edge is at 88.
  ok->setGeometry((width - 75) / 2, 240, 75, 26);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TPropertiesForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The file is read only on the first show, not in the constructor. Showing the dialog again does
  // not read it again.
  if (!FFilled) FillValues();
}

void TPropertiesForm::FillValues() {
  FFilled = true;
  FaxPageInfo info;
  // Only whether the summary failed is kept. The page-count and page rows below depend on it.
  const bool read = !PageSummaryFailed(ReadPageInfo(FileName, info, PageNumber));
  const QFileInfo file(FileName);
  // Whole kilobytes, rounded down: 1500 bytes shows "1 Kb" and a file under 1024 bytes shows "0
  // Kb". A missing file keeps "unknown".
  if (file.exists()) SizeLb->setText(QString::number(file.size() / 1024) + QStringLiteral(" Kb"));
  // Time, a space, the date, local time in the Russian way (14:05 13.12.2026)
  // whatever the session's language.
  const QDateTime stamp = file.lastModified();
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  // For a missing file the stamp is invalid and the date row becomes empty, whereas the size row
  // keeps "unknown".
  DateLb->setText(stamp.isValid() ? russian.toString(stamp.time(), QStringLiteral("HH:mm")) + QLatin1Char(' ') +
                                        russian.toString(stamp.date(), QStringLiteral("dd.MM.yyyy"))
                                  : QString());
  // The current page number is shown even when the page facts cannot be read.
  CurrentPageLb->setText(QString::number(PageNumber));
  // When reading failed, the page count and all four page rows keep "unknown".
  if (!read) return;
  PagesLb->setText(QString::number(info.pages));
  PageSizeLb->setText(QStringLiteral("%1x%2 pixels").arg(info.width).arg(info.length));
  ResolutionLb->setText(QStringLiteral("%1x%2 dpi").arg(info.xres).arg(info.yres));
  // Page-block documents are Group 3 fax pages whatever their blocks say.
  const bool pageBlock = file.suffix().compare(QLatin1String("tlx"), Qt::CaseInsensitive) == 0;
  CompressionLb->setText(CompressionName(pageBlock ? 3 : info.coding));
  DepthLb->setText(QString::number(pageBlock ? 1 : info.bits) + QStringLiteral(" bit"));
}
