// Guided tips and the tip window.
#include "ui/TipsUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "store/WebAddresses.h"
#include "store/ZelmarPaths.h"

namespace {

// The table index is the tip number used by ShowTip, TipState and the state array. Group decides
// which tips ShowNextTip and ShowFirstUnseenTip consider. Control is matched against object names
// by FindControl, so a control with another name makes its tip never appear.
constexpr TTipEntry kTips[kTipCount] = {
    {1, "EditCompanyBtn",
     u"Чтобы заменить демонстрационные образцы подписей и печати на нужные вам, щелкните по кнопке "
     u"\"Настройка компаний\"",
     "companies"},
    {2, "company1", u"Чтобы заменить изображение подписи или печати, дважды щелкните по соответствующему рисунку",
     "companies"},
    {2, "HeaderControl", u"Чтобы переименовать компанию, щелкните по ее названию", "companies"},
    {2, "TypeNameLb", u"Чтобы переименовать графический элемент, дважды щелкните по его названию", "companies"},
    {1, "figure0", u"Если подпись или печать оказались не на месте, щелкните по ней и передвиньте на нужное место",
     "work"},
    {1, "figure1", u"Чтобы выделить все элементы сразу, дважды щелкните по любому из них", "work"},
    {3, "edTemplateName", u"Укажите название шаблона", "templates"},
    {3, "KeyWordEd",
     u"Введите ключевые слова. Шаблон будет использоваться, если в документе будет найдено хотя бы одно из них",
     "templates"},
    {3, "LandscapeCbx", u"Если исходный документ имеет альбомную ориентацию, поставьте флажок у этого параметра",
     "templates"},
    {3, "sign1",
     u"Щелкните по изображению графического элемента, чтобы добавить его в шаблон. Задайте свойства и "
     u"переместите его в нужное место шаблона",
     "templates"},
    {1, "EditTemplateBtn", u"Чтобы отредактировать шаблон, щелкните по кнопке \"Редактирование шаблона\"",
     "templates"},
};

// Thickness of the pointer strip. PlaceTip adds it to the side facing the control; Shape and
// ShowFor take it back from the balloon body and the margins.
constexpr int kMargin = 20;  // room of the pointer
const QColor kTipColor(253, 255, 166);

// Current is an index into kTips or -1. States holds 0 unseen, 1 shown or 2 done per tip. OnScreen
// is set by a successful ShowTip and cleared by HideTip. Host is a QPointer, so a destroyed main
// window reads as null.
struct TTipState {
  int Current = -1;
  int Group = 1;
  std::array<int, kTipCount> States{};
  bool OnScreen = false;
  bool Enabled = true;
  QPointer<QWidget> Host;
};
// Function-local static: built on first use and shared by all tip functions for the rest of the
// run.
TTipState& State() {
  static TTipState s;
  return s;
}

// The visible control of that name on the window, searching nested controls.
QWidget* FindControl(QWidget* window, const char* name) {
  if (!window) return nullptr;
  const QList<QWidget*> found = window->findChildren<QWidget*>(QLatin1String(name));
  // findChildren also returns hidden controls and controls of other top-level windows parented
  // here, such as dialogs. Only a visible control whose own window is this window counts, and the
  // first in the list wins.
  for (QWidget* w : found)
    if (w->isVisible() && w->window() == window) return w;
  return nullptr;
}

QWidget* ActiveWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  // The tip window can become active after a click; skipping it keeps the search on the window the
  // user works in, with the host window as the last resort.
  if (QWidget* active = QApplication::activeWindow(); active && active != TipsForm()) return active;
  return State().Host;
}

}  // namespace

// Out-of-range numbers are clamped to the first or last entry rather than rejected: -3 gives entry
// 0 and 20 gives entry 10.
const TTipEntry& TipEntry(int n) { return kTips[std::clamp(n, 0, kTipCount - 1)]; }

void ReadTipSettings() { State().Enabled = ReadSetting(settings::ShowTips); }
bool TipsEnabled() { return State().Enabled; }
int CurrentTip() { return State().Current; }
int CurrentTipGroup() { return State().Group; }
// Out-of-range numbers read as 0, not yet shown.
int TipState(int n) { return n >= 0 && n < kTipCount ? State().States[n] : 0; }
bool TipOnScreen() { return State().OnScreen; }
void SetTipHostWindow(QWidget* window) { State().Host = window; }

void ResetTips() {
  TTipState& s = State();
  s.Current = -1;
  s.Group = 1;
  s.States.fill(0);
  s.OnScreen = false;
  // Only the state is cleared; TipsForm() still creates the tip window if it does not exist yet.
  if (TipsForm()->isVisible()) TipsForm()->hide();
}

void ShowTip(int n) {
  TTipState& s = State();
  // A done tip (state 2) is never shown again. A shown one (state 1) may be shown again, which is
  // how RepositionTip and ShowNextTip(-1) move it.
  if (!s.Enabled || n < 0 || n >= kTipCount || s.States[n] == 2) return;
  QWidget* window = ActiveWindow();
  QWidget* control = FindControl(window, kTips[n].Control);
  // No matching visible control on the active window: nothing changes and the current tip stays as
  // it was.
  if (!control) return;
  if (!TipsForm()->ShowFor(control, QString::fromUtf16(kTips[n].Text),
                           web::HelpPage(QLatin1String(kTips[n].HelpPage))))
    return;
  // State changes only after the window actually appeared, so a failed ShowFor leaves the tip
  // unseen.
  s.Current = n;
  s.Group = kTips[n].Group;
  s.States[n] = 1;
  s.OnScreen = true;
}

void ShowNextTip(int group) {
  TTipState& s = State();
  if (group == -1) {
    // ShowTip rejects -1, so with no current tip this does nothing.
    ShowTip(s.Current);
    return;
  }
  int pick = -1;
  // The first pass prefers a tip of the group that was shown but is not done, so returning to a
  // window brings back the interrupted tip. Only then does the second pass take the first unseen
  // one. Example: in group 3 with tip 6 done and tip 7 shown, tip 7 is picked even though tips 8
  // to 10 are unseen.
  for (int n = 0; n < kTipCount && pick < 0; ++n)
    if (kTips[n].Group == group && s.States[n] == 1) pick = n;
  for (int n = 0; n < kTipCount && pick < 0; ++n)
    if (kTips[n].Group == group && s.States[n] == 0) pick = n;
  if (pick >= 0) ShowTip(pick);
}

void ShowFirstUnseenTip(int group) {
  TTipState& s = State();
  // Current is above 9 only for tip 10, the last entry, so after it no further tip is offered
  // automatically.
  if (s.Current > 9) return;
  for (int n = 0; n < kTipCount; ++n)
    if (kTips[n].Group == group && s.States[n] == 0) {
      ShowTip(n);
      return;
    }
}

void FinishTip(int n) {
  TTipState& s = State();
  // A tip that is not current, or -1, leaves everything unchanged. OnScreen is not cleared here,
  // but RepositionTip also requires state 1, so a finished tip is not brought back.
  if (n != s.Current || n < 0) return;
  TipsForm()->hide();
  s.States[n] = 2;
}

void HideTip() {
  // The tip's state stays 1, so ShowNextTip can bring it back later.
  State().OnScreen = false;
  TipsForm()->hide();
}

void RepositionTip() {
  const TTipState& s = State();
  // ShowTip runs in full again: it searches for the control anew and recomputes the placement.
  if (s.OnScreen && s.Current >= 0 && s.States[s.Current] == 1) ShowTip(s.Current);
}

// --- placement ------------------------------------------------------------------

TTipPlacement PlaceTip(QRect control, QRect client, QSize designed, QRect desktop) {
  // Distance is the room between the control and that edge of the client area. Sorting puts the
  // smallest room first. Example: in a client area from x 0 to 799, a control spanning x 50 to 149
  // has 50 on the left and 650 on the right, so the left box is tried before the right one.
  struct Candidate {
    QRect Bounds;
    TTipsPosition Position;
    int Distance;
  };
  const int w = designed.width(), h = designed.height();
  const QPoint c = control.center();
  std::array<Candidate, 4> list = {{
      {QRect(control.left() - (w + kMargin), c.y() - h / 2, w + kMargin, h), pLeft, control.left() - client.left()},
      {QRect(control.right() + 1, c.y() - h / 2, w + kMargin, h), pRight, client.right() - control.right()},
      {QRect(c.x() - w / 2, control.top() - (h + kMargin), w, h + kMargin), pTop, control.top() - client.top()},
      {QRect(c.x() - w / 2, control.bottom() + 1, w, h + kMargin), pBottom, client.bottom() - control.bottom()},
  }};
  // stable_sort keeps the listed order (left, right, top, bottom) among equal distances.
  std::stable_sort(list.begin(), list.end(),
                   [](const Candidate& a, const Candidate& b) { return a.Distance < b.Distance; });
  for (const Candidate& k : list)
    if (desktop.contains(k.Bounds)) return {k.Bounds, k.Position};
  // When no candidate lies wholly on the desktop, the one with the most room is used, even if it
  // runs off the screen.
  return {list.back().Bounds, list.back().Position};
}

// --- the tip window -------------------------------------------------------------

TTipsForm* TipsForm() {
  // The QPointer resets to null if the window is deleted, for example together with a parent it
  // was moved under in ShowFor; the next call then creates a new one.
  static QPointer<TTipsForm> form;
  if (!form) form = new TTipsForm;
  return form;
}

// A tool-tip window: never activated, so the window pointed at keeps the
// focus and its keys.
TTipsForm::TTipsForm() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                          Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("TipsForm"));
  // The balloon's shape is the window's mask: without a compositor a
  // translucent window shows black where it is transparent.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Closing the tip window never makes the application quit, even when it is the last visible
  // window.
  setAttribute(Qt::WA_QuitOnClose, false);
  lbHint = new QLabel(this);
  lbHint->setObjectName(QStringLiteral("lbHint"));
  lbHint->setWordWrap(true);
  lbHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Clicks on the text and on the link are handled in eventFilter.
  lbHint->installEventFilter(this);
  lbLink = new QLabel(QStringLiteral("Подробнее..."), this);
  lbLink->setObjectName(QStringLiteral("lbLink"));
  lbLink->setCursor(Qt::PointingHandCursor);
  lbLink->setStyleSheet(QStringLiteral("color: #0033cc;"));
  lbLink->setAttribute(Qt::WA_Hover);
  lbLink->installEventFilter(this);
  CbxNotShow = new QCheckBox(QStringLiteral("Больше не показывать подсказки"), this);
  CbxNotShow->setObjectName(QStringLiteral("CbxNotShow"));
  // NoFocus keeps the focus in the window pointed at when the box is clicked.
  CbxNotShow->setFocusPolicy(Qt::NoFocus);
  connect(CbxNotShow, &QCheckBox::clicked, this, [this](bool on) {
    // Only checking the box acts. Tips are switched off for this run and in the settings, the
    // balloon is hidden, and listeners are told.
    if (!on) return;
    State().Enabled = false;
    WriteSetting(settings::ShowTips, false);
    HideTip();
    emit CheckBoxClicked();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(4);
  layout->addWidget(lbHint, 1);
  layout->addWidget(lbLink);
  layout->addWidget(CbxNotShow);
  // This designed size is what PlaceTip receives; ShowFor then sets the real geometry.
  resize(FOriginalWidth, FOriginalHeight);
}

bool TTipsForm::ShowFor(QWidget* control, const QString& text, const QString& link) {
  QWidget* window = control ? control->window() : nullptr;
  // A null or top-level control gives false, so ShowTip leaves the tip state unchanged.
  if (!control || !control->parentWidget() || !window) return false;
  if (parentWidget() != window) {
    // A top level window of its own, above the window it belongs to.
    hide();
    // Passing windowFlags() keeps the tool-tip flags that setParent would otherwise replace.
    setParent(window, windowFlags());
  }
  lbHint->setText(text);
  FLink = link;
  const QRect k(control->mapToGlobal(QPoint(0, 0)), control->size());
  const QRect client(window->mapToGlobal(QPoint(0, 0)), window->size());
  QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
  // Without any screen, a huge desktop lets the first candidate always fit.
  const QRect desktop = screen ? screen->virtualGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
  const TTipPlacement place = PlaceTip(k, client, QSize(FOriginalWidth, FOriginalHeight), desktop);
  FTipsPosition = place.Position;
  // The inner controls move by the pointer's margin.
  const int l = (FTipsPosition == pRight ? kMargin : 0) + 10, r = (FTipsPosition == pLeft ? kMargin : 0) + 10;
  const int t = (FTipsPosition == pBottom ? kMargin : 0) + 8, b = (FTipsPosition == pTop ? kMargin : 0) + 8;
  layout()->setContentsMargins(l, t, r, b);
  // The box starts unchecked for each tip.
  CbxNotShow->setChecked(false);
  setGeometry(place.Bounds);
  // The mask is the integer polygon of the path, so the antialiased outline drawn by paintEvent is
  // clipped to it.
  setMask(QRegion(Shape().toFillPolygon().toPolygon()));
  // The window that had the focus keeps it.
  QWidget* active = QApplication::activeWindow();
  show();
  raise();
  update();
  // If showing the tip still activated it, the focus goes back to the window that was active
  // before.
  if (active && active != this && QApplication::activeWindow() == this) active->activateWindow();
  return true;
}

QPainterPath TTipsForm::Shape() const {
  // The body is the whole window minus the kMargin strip on the side facing the control, where the
  // pointer sits.
  QRect body = rect();
  switch (FTipsPosition) {
    case pLeft: body.setRight(body.right() - kMargin); break;
    case pRight: body.setLeft(body.left() + kMargin); break;
    case pTop: body.setBottom(body.bottom() - kMargin); break;
    case pBottom: body.setTop(body.top() + kMargin); break;
  }
  QPainterPath shape;
  // The half-pixel inset puts the one-pixel outline drawn in paintEvent on pixel centres.
  shape.addRoundedRect(QRectF(body).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  // The pointer: a triangle from the body to the window edge, spanning the
  // middle third of the side that faces the control.
  QPolygonF pointer;
  const QRectF r = rect();
  if (FTipsPosition == pLeft || FTipsPosition == pRight) {
    // Example: with a height of 130, the pointer's base runs from y 43.3 to 86.7 on the body edge,
    // and its tip touches the window edge at y 65.
    const double y0 = r.height() / 3, y1 = r.height() * 2 / 3, ym = r.height() / 2;
    const double edge = FTipsPosition == pLeft ? body.right() : body.left();
    const double tip = FTipsPosition == pLeft ? r.right() : r.left();
    pointer << QPointF(edge, y0) << QPointF(tip, ym) << QPointF(edge, y1);
  } else {
    const double x0 = r.width() / 3, x1 = r.width() * 2 / 3, xm = r.width() / 2;
    const double edge = FTipsPosition == pTop ? body.bottom() : body.top();
    const double tip = FTipsPosition == pTop ? r.bottom() : r.top();
    pointer << QPointF(x0, edge) << QPointF(xm, tip) << QPointF(x1, edge);
  }
  QPainterPath arrow;
  arrow.addPolygon(pointer);
  arrow.closeSubpath();
  // The two are united into one path, so the outline runs around the body and the pointer as a
  // single shape.
  return shape.united(arrow);
}

void TTipsForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(120, 120, 80), 1));
  p.setBrush(kTipColor);
  p.drawPath(Shape());
}

namespace {

// A click on a tip that lies over a box also puts the box's cursor there:
// what is typed next goes where the user clicked.
void FocusUnder(const QPoint& global) {
  QWidget* under = QApplication::widgetAt(global);
  // Only widgets that take focus on a click are focused; otherwise the focus stays where it is.
  if (!under || !(under->focusPolicy() & Qt::ClickFocus)) return;
  under->activateWindow();
  under->setFocus(Qt::MouseFocusReason);
}

}  // namespace

void TTipsForm::mousePressEvent(QMouseEvent* event) {
  // A click on the balloon outside the text and the link only hides it; its state stays 1.
  HideTip();
  FocusUnder(event->globalPosition().toPoint());
}

bool TTipsForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbLink) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      QFont f = lbLink->font();
      f.setUnderline(event->type() == QEvent::Enter);
      lbLink->setFont(f);
    } else if (event->type() == QEvent::MouseButtonPress) {
      // The link opens the help page, and the event is consumed so the label does nothing more.
      QDesktopServices::openUrl(QUrl(FLink));
      HideTip();
      return true;
    }
  } else if (watched == lbHint && event->type() == QEvent::MouseButtonPress) {
    // Done with this tip: on to the first unseen tip of the group.
    HideTip();
    FocusUnder(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    TTipState& s = State();
    // The tip is marked done before TextClicked is emitted, so handlers and ShowFirstUnseenTip
    // already see it as done.
    if (s.Current >= 0) s.States[s.Current] = 2;
    emit TextClicked();
    // After the last tip (number 10) ShowFirstUnseenTip does nothing.
    ShowFirstUnseenTip(s.Group);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
