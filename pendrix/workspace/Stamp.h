// Stamps and the owning stamp list of the document workspace.
//
// TStamp is the control of one element placed on a document; so far it
// carries what the stamp list, the hooks and the label editor need (kind,
// selection, the private message window); the picture, position and mouse
// handling build on it.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include "store/PDCommon.h"       // TStampType
#include "workspace/FaxImage.h"   // the workspace's shared enumerations
#include "workspace/HookUnit.h"

class TStamp : public QWidget {
  Q_OBJECT

 public:
  explicit TStamp(QWidget* parent = nullptr);
  ~TStamp() override;

  TStampType StampType() const { return FStampType; }
  void SetStampType(TStampType value) { FStampType = value; }
  bool Selected() const { return FSelected; }
  virtual void SetSelected(bool value);
  bool ShiftDown() const { return FHWnd->ShiftDown(); }
  bool CtrlDown() const { return FHWnd->CtrlDown(); }
  // The private message window the hooks post to while the mouse is over the stamp.
  THookWindow* HookWindow() const { return FHWnd; }

 signals:
  void SelectedChanged(bool selected);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

  THookWindow* FHWnd;
  TStampType FStampType = sttNone;
  bool FSelected = false;
};

// The stamps of a document. The list owns its stamps: removing, deleting or
// replacing an item frees it, clearing or destroying the list frees all. A
// stamp destroyed by anyone else leaves the list by itself. A stamp is held
// at most once; null items are not held.
class TStamptList : public QObject {
  Q_OBJECT

 public:
  explicit TStamptList(QObject* parent = nullptr);
  ~TStamptList() override;
  TStamptList(const TStamptList&) = delete;
  TStamptList& operator=(const TStamptList&) = delete;

  // Appends the stamp; its index (the old one when already held), -1 for null.
  int Add(TStamp* stamp);
  // Inserts at index (limited to 0..Count); a stamp already held is moved there.
  void Insert(int index, TStamp* stamp);
  // Takes the stamp out and frees it; its former index or -1.
  int Remove(TStamp* stamp);
  // Takes the stamp out without freeing it; the stamp or null when not held.
  TStamp* Extract(TStamp* stamp);
  // Frees the stamp at index.
  void Delete(int index);
  // Frees every stamp.
  void Clear();

  int IndexOf(const TStamp* stamp) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TStamp* First() const { return FItems.isEmpty() ? nullptr : FItems.first().Stamp; }
  TStamp* Last() const { return FItems.isEmpty() ? nullptr : FItems.last().Stamp; }
  // The stamp at index; null outside the list.
  TStamp* Items(int index) const;
  TStamp* operator[](int index) const { return Items(index); }
  // Replaces the stamp at index, freeing the one held there (null removes the item).
  void SetItems(int index, TStamp* stamp);
  // Number of selected stamps.
  int SelCount() const;

 private:
  struct Item {
    TStamp* Stamp;
    QMetaObject::Connection Watch;  // forgets the stamp when it is destroyed
  };
  Item Watched(TStamp* stamp);
  void Forget(QObject* destroyed);

  QList<Item> FItems;
};
