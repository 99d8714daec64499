// The error window shown when a document cannot be opened.
#include "ui/ErrorDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "store/WebAddresses.h"
#include "ui/StartUp.h"

TFormError::TFormError(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormError"));
  // Caption from the shared program caption constant, the same one MessageDlg uses by default.
  setWindowTitle(QString::fromUtf16(kProgramCaption));
  setModal(true);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("TopPanel"));
  // Without autoFillBackground the white Window palette colour would not be painted behind the top
  // panel.
  top->setAutoFillBackground(true);
  QPalette pal = top->palette();
  pal.setColor(QPalette::Window, Qt::white);
  top->setPalette(pal);
  auto* icon = new QLabel(top);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  TitleLabel = new QLabel(QStringLiteral("Невозможно открыть файл"), top);
  QFont bold = TitleLabel->font();
  bold.setBold(true);
  // Bold and 1.2 times the label's point size; for example 9 pt becomes 10.8 pt.
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  TitleLabel->setFont(bold);
  auto* topRow = new QHBoxLayout(top);
  topRow->addWidget(icon);
  topRow->addWidget(TitleLabel, 1);

  // The explanation is built from two concatenated string literals and wrapped over several lines.
  TextLabel = new QLabel(
      QStringLiteral("Программа умеет открывать только такие файлы PDF, которые созданы в ней самой "
                     "(или в программах Telvora и Orbisol). ") +
          QStringLiteral("Чтобы продолжить работу с этим документом в программе \"Rivivozo!\", откройте "
                         "его в любом приложении для просмотра файлов PDF и напечатайте его на "
                         "\"виртуальный принтер\" Pendrix."),
      this);
  TextLabel->setWordWrap(true);
  // Keeps the word-wrapped explanation at least 420 pixels wide.
  TextLabel->setMinimumWidth(420);

  LinkLabel = new QLabel(this);
  // A web page shows its address; the manual's page is named as such.
  const QString more = web::VideoHelp();
  // A local "file:" address is shown as the words for the manual's page; any other address is
  // shown as itself. The href always holds the escaped address, so characters like & or quotes
  // cannot break the rich text.
  const QString shown = more.startsWith(QLatin1String("file:")) ? QStringLiteral("странице руководства пользователя")
                                                                 : more.toHtmlEscaped();
  LinkLabel->setText(QStringLiteral("Подробности на <a href=\"%1\">%2</a>").arg(more.toHtmlEscaped(), shown));
  LinkLabel->setTextFormat(Qt::RichText);
  // Clicking the link opens it in the system's handler; no signal needs to be connected.
  LinkLabel->setOpenExternalLinks(true);

  OkBtn = new QPushButton(QStringLiteral("Ok"), this);
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 8, 12, 12);
  body->addWidget(TextLabel);
  body->addWidget(LinkLabel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  body->addLayout(buttons);

  // Zero outer margins let the white top panel reach the window edges, while the body keeps its
  // own 12/8/12/12 margins.
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  all->addWidget(top);
  all->addLayout(body);
}
