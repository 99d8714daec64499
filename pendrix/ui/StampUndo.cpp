// Undo and redo of the stamps on the open document.
#include "ui/StampUndo.h"

#include <QUndoCommand>
#include <QUndoStack>

#include "document/BitmapImage.h"
#include "workspace/FaxImage.h"
#include "workspace/Stamp.h"

namespace {

// Name of the dynamic property that holds a stamp's undo id. The id links a live stamp to its
// entries in every snapshot.
const char* const kIdProperty = "undoId";

class TStepCommand : public QUndoCommand {
 public:
  TStepCommand(TStampUndo* undo, TStampSnapshot before, TStampSnapshot after, const QString& text)
      : QUndoCommand(text), FUndo(undo), FBefore(std::move(before)), FAfter(std::move(after)) {}
  // Undo puts back, through Apply, the whole set of stamps as it was before the step.
  void undo() override { FUndo->Apply(FBefore); }
  void redo() override {
    // Pushing the step: the edit has already happened.
    if (FFirst) {
      FFirst = false;
      return;
    }
    // Every later redo, after an undo, restores the set as it was after the edit.
    FUndo->Apply(FAfter);
  }

 private:
  TStampUndo* FUndo;
  TStampSnapshot FBefore, FAfter;
  bool FFirst = true;
};

}  // namespace

TStampUndo::TStampUndo(TFaxImage* view, std::function<void(TStamp*)> stampCreated, QObject* parent)
    : QObject(parent), FView(view), FStampCreated(std::move(stampCreated)), FStack(new QUndoStack(this)) {}

// A stamp gets an id the first time it is snapshotted and keeps it. Make gives a re-created stamp
// its old id back, so undo and redo recognise it.
int TStampUndo::IdOf(TStamp* stamp) const {
  const QVariant id = stamp->property(kIdProperty);
  if (id.isValid()) return id.toInt();
  const int fresh = FNextId++;
  stamp->setProperty(kIdProperty, fresh);
  return fresh;
}

TStampSnapshot TStampUndo::Snapshot() const {
  TStampSnapshot snapshot;
  // Without a view or a stamp list the snapshot is empty.
  if (!FView || !FView->Stamps) return snapshot;
  for (int i = 0; i < FView->Stamps->Count(); ++i) {
    TStamp* s = FView->Stamps->Items(i);
    if (!s) continue;
    TStampState st;
    st.Id = IdOf(s);
    st.Name = s->objectName();
    st.Key = s->StampName();
    st.File = s->FileName();
    st.Text = s->Text();
    st.Type = s->StampType();
    st.Page = s->Page();
    st.Tag = s->Tag;
    st.Angle = s->Angle();
    st.AngleFluct = s->AngleFluct();
    st.ImageNumber = s->ImageNumber();
    st.GroupIndex = s->GroupIndex();
    st.Dimension = s->Dimension();
    st.Scale = s->Scale();
    st.ScaleFluct = s->ScaleFluct();
    st.Saturation = s->Saturation();
    st.Centre = s->StampCenter600();
    st.CentreFluct = s->StampCenterFluct();
    st.Transparent = s->Record().MemoTransparent();
    // Font, colour, charset and size are kept only for labels.
    if (st.Type == sttLabel) {
      st.Font = s->Record().OrgFont();
      st.FontColor = s->Record().FontColor();
      st.FontCharset = s->Record().FontCharset();
      st.Width = s->StampWidth();
      st.Height = s->StampHeight();
    }
    // A clipboard stamp has no file to reload, so its picture itself is copied into the state.
    if (st.Type == sttFromClipboard && s->OrgPicture()) st.Picture = ImageFromBitmap(s->OrgPicture());
    snapshot << st;
  }
  return snapshot;
}

void TStampUndo::Fill(TStamp* s, const TStampState& st) {
  s->BeginUpdate();
  s->SetStampName(st.Key);
  if (s->StampType() != st.Type) s->SetStampType(st.Type);
  s->setObjectName(st.Name);
  if (st.Type == sttFromClipboard) {
    // Content is reloaded only when the stamp is empty or its picture or file differs, so an
    // unchanged stamp is not loaded again.
    if (s->Empty() || ImageFromBitmap(s->OrgPicture()) != st.Picture) s->LoadFromImage(st.Picture);
  } else if (s->Empty() || s->FileName() != st.File) {
    s->LoadFromFile(st.File);
  }
  if (st.Type == sttLabel && s->Text() != st.Text) s->SetText(st.Text);
  s->SetImageNumber(st.ImageNumber);
  s->SetPage(st.Page);
  // Scale and orientation come from the view, not from the snapshot.
  s->SetFaxScale(FView->Scale());
  s->SetOrientation(FView->Orientation());
  s->SetDimension(st.Dimension);
  if (st.Type == sttLabel) {
    s->Record().SetOrgFont(st.Font);
    s->Record().SetFontColor(st.FontColor);
    s->Record().SetFontCharset(st.FontCharset);
  }
  s->Record().SetMemoTransparent(st.Transparent);
  s->SetAngle(st.Angle);
  s->SetAngleFluct(st.AngleFluct);
  s->SetScale(st.Scale);
  s->SetScaleFluct(st.ScaleFluct);
  s->SetSaturation(st.Saturation);
  s->SetStampCenter600(st.Centre);
  s->SetStampCenterFluct(st.CentreFluct);
  s->Tag = st.Tag;
  s->SetGroupIndex(st.GroupIndex);
  s->EndUpdate();
  // A label's height and width are applied after EndUpdate, as the last settings made to the
  // label.
  if (st.Type == sttLabel) {
    s->SetStampHeight(st.Height);
    s->SetStampWidth(st.Width);
  }
  // A stamp for every page (page 0) is always shown. Other stamps show only on the view's current
  // page, and an empty one there only when the view shows undefined stamps.
  const bool shown = st.Page == 0 || (st.Page == FView->PageIndex() && (FView->ShowNotDefined() || !s->Empty()));
  s->SetVisibleOnPage(shown);
}

TStamp* TStampUndo::Make(const TStampState& st) {
  // The new stamp takes the id from the snapshot, so later snapshots and Apply calls match it as
  // the old one.
  auto* s = new TStamp(FView, FView->parentWidget());
  s->setProperty(kIdProperty, st.Id);
  s->SetFrameColor(KindFrameColor(st.Type));
  s->setToolTip(DefaultElementCaption(st.Key));
  s->setAttribute(Qt::WA_TranslucentBackground);
  // The owner gets the stamp before Fill sets its state.
  if (FStampCreated) FStampCreated(s);
  Fill(s, st);
  return s;
}

void TStampUndo::Apply(const TStampSnapshot& snapshot) {
  if (!FView || !FView->Stamps) return;
  // The flag is set while Apply runs, so Record ignores the changes the restore makes.
  FApplying = true;
  QList<TStamp*> wanted;
  for (const TStampState& st : snapshot) {
    TStamp* found = nullptr;
    for (int i = 0; i < FView->Stamps->Count() && !found; ++i) {
      TStamp* s = FView->Stamps->Items(i);
      // Stamps are matched by undo id. A state without a live stamp is re-created by Make.
      if (s && s->property(kIdProperty).toInt() == st.Id) found = s;
    }
    if (found)
      Fill(found, st);
    else
      found = Make(st);
    wanted << found;
  }
  // The loop runs from the end so that Delete leaves the lower indices in place. Each stamp that
  // is not in the snapshot is removed.
  for (int i = FView->Stamps->Count() - 1; i >= 0; --i)
    if (!wanted.contains(FView->Stamps->Items(i))) FView->Stamps->Delete(i);
  // Each kept or re-created stamp is then inserted at its snapshot position, so the list order
  // follows the snapshot.
  for (int i = 0; i < wanted.size(); ++i) FView->Stamps->Insert(i, wanted[i]);
  FView->RelayoutStamps();
  // FLast becomes the applied state, which is the base of the next recorded step.
  FLast = snapshot;
  FApplying = false;
}

// Clears the history and takes the current stamps as the new base, leaving nothing to undo.
void TStampUndo::Reset() {
  FStack->clear();
  FLast = Snapshot();
}

void TStampUndo::Record(const QString& text) {
  if (FApplying) return;
  TStampSnapshot now = Snapshot();
  // An edit that leaves every stamp state equal to the last snapshot adds no step.
  if (now == FLast) return;
  // The step's before state is FLast and its after state is the new snapshot. push calls the
  // step's redo at once, which does nothing on that first call.
  FStack->push(new TStepCommand(this, FLast, now, text));
  FLast = std::move(now);
}
