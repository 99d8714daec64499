// Undo and redo of the stamps on the open document. Every finished edit (a
// mouse gesture, a dialog, a menu command) becomes one step that holds the
// stamps as they were before and after it; undoing puts the earlier stamps
// back exactly, redoing the later ones.
#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

#include "store/PDCommon.h"  // TStampType

class QUndoStack;
class TFaxImage;
class TStamp;

// What a stamp is, as far as the user can change it.
struct TStampState {
  int Id = 0;  // the stamp's identity across steps
  QString Name, Key, File, Text;
  TStampType Type = sttNone;
  int Page = 1, Tag = 0, Angle = 0, AngleFluct = 0, ImageNumber = 0, GroupIndex = 0, Dimension = 0;
  float Scale = 1, ScaleFluct = 0;
  double Saturation = 0;
  QPoint Centre, CentreFluct;
  bool Transparent = true;
  QFont Font;
  unsigned FontColor = 0;
  int FontCharset = 0;
  int Width = 0, Height = 0;  // a label's box
  QImage Picture;             // a pasted picture's own pixels
  bool operator==(const TStampState&) const = default;
};
using TStampSnapshot = QList<TStampState>;

class TStampUndo : public QObject {
  Q_OBJECT
 public:
  // stampCreated: the window's pop-up menu and handlers for a stamp that
  // comes back.
  TStampUndo(TFaxImage* view, std::function<void(TStamp*)> stampCreated, QObject* parent = nullptr);

  QUndoStack* Stack() const { return FStack; }
  // A new document or layout: nothing to undo, the stamps as they are now.
  void Reset();
  // After an edit: a step when the stamps differ from the last step.
  void Record(const QString& text);
  // The stamps of the view now.
  TStampSnapshot Snapshot() const;
  // Makes the view's stamps those of the snapshot.
  void Apply(const TStampSnapshot& snapshot);

 private:
  int IdOf(TStamp* stamp) const;
  TStamp* Make(const TStampState& state);
  void Fill(TStamp* stamp, const TStampState& state);

  TFaxImage* FView;
  std::function<void(TStamp*)> FStampCreated;
  QUndoStack* FStack;
  TStampSnapshot FLast;
  mutable int FNextId = 1;
  bool FApplying = false;
};
