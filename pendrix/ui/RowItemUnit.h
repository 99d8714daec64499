// Rows of the companies grid: an image row (one picture cell per company), a
// text row (one label text per company) and the button row that adds and
// deletes keys of one kind. Cells are placed in the header's columns by the
// dialog.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include "store/PDCommon.h"

class QLabel;
class QPushButton;

enum TRowType { rtImage = 1, rtButton = 2, rtText = 3 };

// One column of the header: its left edge and width in grid coordinates.
struct TColumn {
  int Left = 0;
  int Width = 0;
};

class TRowItemFrame : public QFrame {
  Q_OBJECT
 public:
  TRowItemFrame(QWidget* parent, TStampType type, TRowType rowType, int height);

  TStampType FStampType;
  TRowType FRowType;
  bool FSelected = false;
  int FGroup = 0;  // item rows share selection group 1

  bool IsItemRow() const { return FRowType != rtButton; }
  virtual void SetSelected(bool selected);

 signals:
  void SelectionChanged(TRowItemFrame* row);
};

// An image or text row of one element key.
class TItemRowFrame : public TRowItemFrame {
  Q_OBJECT
 public:
  TItemRowFrame(QWidget* parent, const QString& key, TRowType rowType);

  QString FStampName;
  QLabel* TypeNameLb = nullptr;
  // One cell per company, in header column order.
  QList<QLabel*> Cells;
  QList<int> CellCompanies;  // company number of each cell

  void SetTitle(const QString& title);
  QString Title() const;
  // Adds the cell of company number (section name) at column position index.
  void InsertCell(int index, int company, const QString& section);
  void RemoveCell(int index);
  // Draws cell index anew from companies.cfg.
  void RefreshCell(int index);
  void SetCellText(int index, const QString& text);
  // Places the title and the cells: columns[0] is the title column.
  void PlaceCells(const QList<TColumn>& columns, int minWidth);
  void SetSelected(bool selected) override;

 signals:
  void CellDoubleClicked(TItemRowFrame* row, int index);
  void TitleDoubleClicked(TItemRowFrame* row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Paint();
};

class TButtonRowFrame : public TRowItemFrame {
  Q_OBJECT
 public:
  TButtonRowFrame(QWidget* parent, TStampType type, int number);

  QPushButton* btnAdd = nullptr;
  QPushButton* btnDelete = nullptr;

 signals:
  void AddClicked(TButtonRowFrame* row);
  void DeleteClicked(TButtonRowFrame* row);
};

inline constexpr int kItemRowHeight = 64;
inline constexpr int kButtonRowHeight = 28;
inline constexpr int kCellSize = 60;
