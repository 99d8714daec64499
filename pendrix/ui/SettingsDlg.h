// The settings dialog: a list of pages on the left, the selected page on the
// right. Pages are made when first shown; OK lets every page made write its
// keys, pages never shown keep their stored values. The page shown last is
// remembered in Settings/LastIndex.
#pragma once

#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;
class TSettingsFrame;

// The list positions of the pages.
enum TSettingsPage { spFolders = 0, spUpdates, spCleaning, spExit, spPrint, spOther, spFax, spCount };

class TSettingsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSettingsForm(QWidget* parent = nullptr);
  ~TSettingsForm() override;

  // Shows page index (ignored when out of range or already shown).
  void SetPageIndex(int index);
  int PageIndex() const { return FPageIndex; }
  // The page's frame, null until it was first shown.
  TSettingsFrame* Page(int index) const;

  QListWidget* SettingsLbx = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OkClick();

  struct TPageItem {
    int Picture;
    int Kind;
    TSettingsFrame* Frame = nullptr;
  };
  QList<TPageItem> FItems;
  int FPageIndex = -1;
  int FLastIndex = 0;
  TSettingsFrame* FActive = nullptr;
};

// Opens the settings dialog on page (-1: the page shown last); true on OK.
bool RunSettings(QWidget* owner, int page = -1);
