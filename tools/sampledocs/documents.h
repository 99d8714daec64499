// The three sample documents and the templates that place the demo company's
// signatures and seal on their signature lines.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "tools/sampledocs/canvas.h"

namespace sampledocs {

// One element of a template: its key and centre in 600-units.
struct PlacedElement {
  QString key;  // sign1, sign2, stamp1
  QPoint center;
  int angle = 0;
  int page = -1;  // the last page: signatures stand at the end of a document
  double scale = 1.0;
};

struct TemplateFile {
  QString name;      // file name without ".tpl"
  QString keywords;  // "," separated
  bool landscape = false;
  std::vector<PlacedElement> elements;
};

struct SampleDocument {
  QString fileName;  // in Demo/
  QString subject;   // the description's Subject
  QString title;
  std::vector<std::unique_ptr<Canvas>> pages;
  TemplateFile layout;  // the template made for this document
};

// The company the sample documents are issued by (the first demo company).
struct Company {
  QString section;      // company1
  QString name;         // ООО «Вектор Плюс»
  QString fullName;     // Общество с ограниченной ответственностью «Вектор Плюс»
  QString rimName;      // upper-case name for the seal's rim
  QString shortName;    // Вектор Плюс
  QString city;
  QString inn, kpp, ogrn, okpo;
  QString address, phone;
  QString bank, bik, corrAccount, account;
  QString director, directorShort, accountant, accountantShort, storekeeper;
};

const Company& demoCompany(int index);  // 0 or 1

SampleDocument makeInvoice();     // "счет.tif"
SampleDocument makeVatInvoice();  // "счет-фактура.tif", landscape
SampleDocument makeWaybill();     // "накладная.tif", two pages at 204 x 98

// "По умолчанию.tpl": signature and seal at the foot of the last page.
TemplateFile defaultTemplate();

}  // namespace sampledocs
