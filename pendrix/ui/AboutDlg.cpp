// The "О программе" window.
#include "ui/AboutDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "store/WebAddresses.h"
#include "store/ZelmarPaths.h"
#include "ui/Pictures.h"
#include "ui/StartUp.h"

namespace {

// A text that opens an address when clicked and turns blue under the mouse.
class TLinkLabel : public QLabel {
 public:
  // The address is kept apart from the shown text, so the e-mail row can show the bare address
  // while a click opens its "mailto:" form. The tooltip shows the address that will open. The
  // underline is set on a copy of the inherited font, so the label's other font attributes stay as
  // they were.
  TLinkLabel(const QString& text, const QString& address, QWidget* parent) : QLabel(text, parent), FAddress(address) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(address);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
  }
  QString Address() const { return FAddress; }

 protected:
  // The hover colour lives in the label's own style sheet. Leaving sets an empty sheet, which
  // returns the label to the colour it inherits from the dialog.
  void enterEvent(QEnterEvent*) override { setStyleSheet(QStringLiteral("color: blue;")); }
  void leaveEvent(QEvent*) override { setStyleSheet(QString()); }
  // Any mouse button pressed anywhere on the label hands the address to the desktop's default
  // handler. The press is not passed on to QLabel.
  void mousePressEvent(QMouseEvent*) override { QDesktopServices::openUrl(QUrl(FAddress)); }

 private:
  QString FAddress;
};

}  // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("О программе"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* picture = new QLabel(this);
  QImage wizard;
  // The WIZARD resource picture is shown at its own size when it loads; otherwise the "about"
  // action icon is drawn at 96 by 96 pixels.
  if (LoadResourcePicture(QStringLiteral("WIZARD"), wizard)) picture->setPixmap(QPixmap::fromImage(wizard));
  else picture->setPixmap(ActionPicture(QStringLiteral("about")).pixmap(96, 96));
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* title = new QLabel(QString::fromUtf16(kProgramCaption), this);
  QFont big = title->font();
  big.setBold(true);
  // The title font is the inherited one scaled by 1.6, so a 9 pt default becomes 14.4 pt bold.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  title->setFont(big);
  auto* edition = new QLabel(QStringLiteral("Профессиональная версия для сервера терминалов"), this);
  auto* fileVersion = new QLabel(QStringLiteral("Версия файла: ") + ZelmarPaths().FileVersion, this);
  auto* credit = new QLabel(QStringLiteral("В программе использованы разработки Independent JPEG Group и "
                                           "библиотека LibTIFF."),
                            this);
  credit->setWordWrap(true);
  // A label holding one space keeps a text line of empty room between the credit and the links.
  auto* blank = new QLabel(QStringLiteral(" "), this);

  const QString site = web::Site(), email = web::SupportEmail();
  SiteLink = new TLinkLabel(site, site, this);
  SiteLink->setObjectName(QStringLiteral("SiteLink"));
  EmailLink = new TLinkLabel(email, QStringLiteral("mailto:") + email, this);
  EmailLink->setObjectName(QStringLiteral("EmailLink"));
  // The program has no site of its own: a row shows only a configured address.
  auto* links = new QGridLayout;
  auto* siteLabel = new QLabel(QStringLiteral("Сайт:"), this);
  auto* emailLabel = new QLabel(QStringLiteral("Email: "), this);
  links->addWidget(siteLabel, 0, 0);
  links->addWidget(SiteLink, 0, 1);
  links->addWidget(emailLabel, 1, 0);
  links->addWidget(EmailLink, 1, 1);
  links->setColumnStretch(1, 1);
  // The braced list needs a single element type, so both widgets are cast to QWidget*. Caption and
  // link of a row are hidden together, which keeps the two columns of the grid aligned.
  for (QWidget* w : {static_cast<QWidget*>(siteLabel), static_cast<QWidget*>(SiteLink)}) w->setVisible(!site.isEmpty());
  for (QWidget* w : {static_cast<QWidget*>(emailLabel), static_cast<QWidget*>(EmailLink)})
    w->setVisible(!email.isEmpty());

  Memo = new QPlainTextEdit(QStringLiteral("Версия продукта: ") + ZelmarPaths().ProductVersion, this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  // The memo is sized to two text lines plus 12 pixels for frame and margins; with a 15 px line
  // height it is 42 px tall.
  Memo->setFixedHeight(Memo->fontMetrics().height() * 2 + 12);
  CopyBtn = new QToolButton(this);
  CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
  CopyBtn->setToolTip(QStringLiteral("Копировать в буфер обмена"));
  CopyBtn->setIcon(ActionPicture(QStringLiteral("saveconfig")));
  CopyBtn->setIconSize(QSize(20, 20));
  // The button's clicked signal is wired directly to CopyClick.
  connect(CopyBtn, &QToolButton::clicked, this, &TAboutForm::CopyClick);
  auto* memoRow = new QHBoxLayout;
  memoRow->addWidget(Memo, 1);
  memoRow->addWidget(CopyBtn, 0, Qt::AlignTop);

  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  // OK closes through accept(). Because it is the default button, Enter closes the dialog too.
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  auto* okRow = new QHBoxLayout;
  okRow->addStretch(1);
  okRow->addWidget(OkBtn);

  auto* text = new QVBoxLayout;
  text->addWidget(title);
  text->addWidget(edition);
  text->addSpacing(8);
  text->addWidget(fileVersion);
  text->addWidget(credit);
  text->addWidget(blank);
  text->addLayout(links);
  text->addLayout(memoRow);
  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  // The text column takes all extra width, while the picture keeps its own size at the top left.
  top->addLayout(text, 1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(okRow);
  setMinimumWidth(460);
}

void TAboutForm::CopyClick() {
  // The whole memo is selected first so the user sees what was copied. The clipboard gets the full
  // plain text, which does not depend on the selection.
  Memo->selectAll();
  QApplication::clipboard()->setText(Memo->toPlainText());
  // Memo is the timer's context object, so the callback is dropped if the memo is destroyed within
  // the 100 ms. The pointer is captured by value. The selection is cleared on a copy of the
  // cursor, and that copy is set back, so the caret stays where selectAll left it.
  QTimer::singleShot(100, Memo, [memo = Memo] {
    QTextCursor c = memo->textCursor();
    c.clearSelection();
    memo->setTextCursor(c);
  });
}
