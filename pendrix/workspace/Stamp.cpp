// Stamps and the owning stamp list.
#include "workspace/Stamp.h"

#include <QEnterEvent>

#include <algorithm>

TStamp::TStamp(QWidget* parent) : QWidget(parent), FHWnd(new THookWindow(this)) {}

TStamp::~TStamp() = default;

void TStamp::SetSelected(bool value) {
  if (FSelected == value) return;
  FSelected = value;
  emit SelectedChanged(value);
}

void TStamp::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  FHWnd->MouseEntered();
}

void TStamp::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  FHWnd->MouseLeft();
}

TStamptList::TStamptList(QObject* parent) : QObject(parent) {}

TStamptList::~TStamptList() { Clear(); }

TStamptList::Item TStamptList::Watched(TStamp* stamp) {
  return Item{stamp, connect(stamp, &QObject::destroyed, this, [this](QObject* gone) { Forget(gone); })};
}

void TStamptList::Forget(QObject* destroyed) {
  for (int i = 0; i < FItems.size(); ++i)
    if (static_cast<QObject*>(FItems[i].Stamp) == destroyed) {
      disconnect(FItems[i].Watch);
      FItems.removeAt(i);
      return;
    }
}

int TStamptList::Add(TStamp* stamp) {
  if (!stamp) return -1;
  const int held = IndexOf(stamp);
  if (held >= 0) return held;
  FItems.append(Watched(stamp));
  return Count() - 1;
}

void TStamptList::Insert(int index, TStamp* stamp) {
  if (!stamp) return;
  Extract(stamp);  // a stamp already held is moved, not doubled
  index = std::clamp(index, 0, Count());
  FItems.insert(index, Watched(stamp));
}

TStamp* TStamptList::Extract(TStamp* stamp) {
  const int index = IndexOf(stamp);
  if (index < 0) return nullptr;
  disconnect(FItems[index].Watch);
  FItems.removeAt(index);
  return stamp;
}

int TStamptList::Remove(TStamp* stamp) {
  const int index = IndexOf(stamp);
  if (index >= 0) delete Extract(stamp);
  return index;
}

void TStamptList::Delete(int index) {
  if (TStamp* stamp = Items(index)) delete Extract(stamp);
}

void TStamptList::Clear() {
  // Taken out first, so that freeing one stamp cannot disturb the walk.
  QList<Item> items;
  items.swap(FItems);
  for (Item& item : items) disconnect(item.Watch);
  for (Item& item : items) delete item.Stamp;
}

int TStamptList::IndexOf(const TStamp* stamp) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i].Stamp == stamp) return i;
  return -1;
}

TStamp* TStamptList::Items(int index) const {
  return index >= 0 && index < Count() ? FItems[index].Stamp : nullptr;
}

void TStamptList::SetItems(int index, TStamp* stamp) {
  TStamp* old = Items(index);
  if (!old || old == stamp) return;
  if (stamp) {
    const int held = IndexOf(stamp);
    if (held >= 0) {
      // The stamp moves to index; the one there is freed.
      disconnect(FItems[held].Watch);
      FItems.removeAt(held);
      index = IndexOf(old);
    }
  }
  disconnect(FItems[index].Watch);
  if (stamp)
    FItems[index] = Watched(stamp);
  else
    FItems.removeAt(index);
  delete old;
}

int TStamptList::SelCount() const {
  int count = 0;
  for (const Item& item : FItems) count += item.Stamp->Selected();
  return count;
}
