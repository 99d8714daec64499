// Layouts of the sample documents: the forms Russian offices send by fax
// every day, filled for the demo company and one customer.
#include "tools/sampledocs/documents.h"

#include <QRectF>

#include <cmath>

#include "tools/sampledocs/money.h"

namespace sampledocs {

namespace {

// The records are filled positionally in the order of Company's fields. demoCompany picks one of
// them, while the three document builders always use the first.
const Company kCompanies[2] = {
    {"company1", "ООО «Вектор Плюс»", "Общество с ограниченной ответственностью «Вектор Плюс»",
     "ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ «ВЕКТОР ПЛЮС»", "ВЕКТОР ПЛЮС", "Москва", "7704512836",
     "770401001", "1157746384211", "48215936", "119034, г. Москва, ул. Лесная, д. 43, стр. 2, офис 12",
     "+7 (495) 123-45-67", "АО «ПРОМКРЕДИТБАНК» г. Москва", "044525713", "30101810145250000713",
     "40702810900000012345", "Кузнецов Андрей Викторович", "Кузнецов А. В.", "Смирнова Елена Павловна",
     "Смирнова Е. П.", "Морозов Д. С."},
    {"company2", "АО «Меридиан»", "Акционерное общество «Меридиан»", "АКЦИОНЕРНОЕ ОБЩЕСТВО «МЕРИДИАН»",
     "МЕРИДИАН", "Санкт-Петербург", "7811654320", "781101001", "1097847215530", "61930427",
     "192007, г. Санкт-Петербург, Лиговский пр., д. 94, лит. А", "+7 (812) 346-12-80",
     "ПАО «Северо-Западный банк» г. Санкт-Петербург", "044030786", "30101810800000000786",
     "40702810355070004418", "Петров Сергей Николаевич", "Петров С. Н.", "Волкова Ольга Андреевна",
     "Волкова О. А.", "Егоров И. М."},
};

// Each builder constructs a Buyer with these defaults and uses it as the customer.
struct Buyer {
  QString name = "ООО «Альтаир»";
  QString inn = "5032298417", kpp = "503201001", okpo = "73514206";
  QString address = "143002, Московская обл., г. Одинцово, ул. Молодежная, д. 46, пом. 3";
  QString bank = "ПАО «Банк Подмосковье» г. Москва", bik = "044525341";
  QString corrAccount = "30101810245250000341", account = "40702810040020007731";
};

// price is per unit in kopecks and already includes VAT. Net amounts and tax are derived from it
// per line.
struct Item {
  const char* name;
  const char* unit;
  const char* okei;
  int64_t price;  // kopecks, VAT included
  int qty;
};

// The goods of the demo company: the first seven make the invoice and the VAT
// invoice, the whole list the delivery note.
const Item kItems[] = {
    {"Бумага офисная А4, 80 г/кв.м, 500 листов", "пач", "728", 34500, 40},
    {"Папка-регистратор 75 мм, синяя", "шт", "796", 18950, 25},
    {"Ручка шариковая синяя, 0,7 мм", "шт", "796", 1840, 200},
    {"Картридж лазерный для принтера, черный", "шт", "796", 425000, 4},
    {"Степлер № 24/6, до 30 листов", "шт", "796", 41200, 10},
    {"Скобы для степлера № 24/6, 1000 шт.", "уп", "778", 3280, 50},
    {"Блок для записей 9х9х9 см, белый", "шт", "796", 9600, 30},
    {"Маркер-текстовыделитель, желтый", "шт", "796", 5490, 60},
    {"Карандаш чернографитный НВ с ластиком", "шт", "796", 1230, 120},
    {"Ластик белый, синтетический каучук", "шт", "796", 1500, 50},
    {"Клей-карандаш 21 г", "шт", "796", 4860, 40},
    {"Корректирующая лента 5 мм х 6 м", "шт", "796", 8900, 24},
    {"Файл-вкладыш А4, 40 мкм, 100 шт.", "уп", "778", 26500, 20},
    {"Папка с завязками, картон 280 г/кв.м", "шт", "796", 2470, 100},
    {"Тетрадь А5, 48 листов, клетка", "шт", "796", 4200, 50},
    {"Ежедневник датированный А5, 2025 г.", "шт", "796", 52000, 15},
    {"Калькулятор настольный, 12 разрядов", "шт", "796", 89000, 6},
    {"Ножницы 169 мм, пластиковые ручки", "шт", "796", 14500, 12},
    {"Линейка 30 см, прозрачная", "шт", "796", 2800, 30},
    {"Скрепки 28 мм, оцинкованные, 100 шт.", "уп", "778", 3850, 40},
    {"Зажимы для бумаг 25 мм, 12 шт.", "уп", "778", 9600, 20},
    {"Конверт С4, 229х324 мм, белый", "шт", "796", 980, 500},
    {"Конверт Е65, 110х220 мм, с отрывной лентой", "шт", "796", 460, 1000},
    {"Лоток для бумаг горизонтальный, черный", "шт", "796", 21000, 10},
    {"Подставка для ручек, металлическая сетка", "шт", "796", 17500, 10},
    {"Дырокол до 30 листов, с линейкой", "шт", "796", 38500, 5},
    {"Антистеплер", "шт", "796", 4500, 10},
    {"Штемпельная краска синяя, 45 мл", "шт", "796", 11800, 6},
    {"Бумага для заметок с клеевым краем 76х76 мм", "шт", "796", 6400, 40},
    {"Книга учета 96 листов, клетка", "шт", "796", 31000, 8},
    {"Журнал регистрации входящих документов", "шт", "796", 26500, 4},
    {"Папка-уголок А4, прозрачная", "шт", "796", 1140, 200},
    {"Клейкая лента прозрачная 48 мм х 66 м", "шт", "796", 7200, 36},
    {"Нож канцелярский 18 мм", "шт", "796", 8800, 12},
    {"Батарейки АА, 4 шт.", "уп", "778", 21000, 10},
    {"Бумага для факса 216 мм х 30 м", "рул", "736", 9500, 20},
};
// The first seven items make the invoice and the VAT invoice. kAllItems follows the array size,
// which is 36 now; the waybill also spells that count out in words.
constexpr int kInvoiceItems = 7;
constexpr int kAllItems = int(sizeof(kItems) / sizeof(kItems[0]));

// Example: the first item is 34500 * 40 = 1,380,000 kopecks, that is 13,800.00.
int64_t gross(const Item& it) { return it.price * it.qty; }

// A value written on a line with a small caption under it, as forms print
// their fields.
void underlined(Canvas& c, double x1, double x2, double y, const QString& value, const QFont& f,
                const QString& caption = QString(), int align = Qt::AlignLeft) {
  // The value is drawn 0.8 mm above the rule, either centred or 1 mm in from x1. The caption goes
  // 2.4 mm below the rule at 5.5 pt and is always centred.
  if (!value.isEmpty()) {
    if (align & Qt::AlignHCenter) c.text((x1 + x2) / 2, y - 0.8, value, f, Qt::AlignHCenter);
    else c.text(x1 + 1, y - 0.8, value, f);
  }
  c.line(x1, y, x2, y, 0.15);
  if (!caption.isEmpty()) c.text((x1 + x2) / 2, y + 2.4, caption, sans(5.5), Qt::AlignHCenter);
}

// A table row: cells wrapped in their columns, the row as high as its
// tallest cell. Returns the row height.
double tableRow(Canvas& c, double x, double y, const std::vector<double>& widths, const QStringList& cells,
                const QFont& f, const std::vector<int>& aligns, double minHeight, bool draw = true) {
  // Two passes: the row height is the largest wrapped cell height, never less than minHeight, and
  // then each cell is framed and filled. With draw false the row is only measured; the waybill
  // uses this to test whether a row fits on the page. Cells beyond the widths are ignored, and
  // missing cells leave empty frames.
  double h = minHeight;
  for (size_t i = 0; i < widths.size() && i < size_t(cells.size()); ++i)
    h = std::max(h, c.textBoxHeight(widths[i], cells[int(i)], f));
  if (!draw) return h;
  double cx = x;
  for (size_t i = 0; i < widths.size(); ++i) {
    const QRectF cell(cx, y, widths[i], h);
    c.rect(cell, 0.15);
    if (i < size_t(cells.size()) && !cells[int(i)].isEmpty())
      c.textBox(cell, cells[int(i)], f, (i < aligns.size() ? aligns[i] : int(Qt::AlignLeft)) | Qt::AlignVCenter);
    cx += widths[i];
  }
  return h;
}

QString money(int64_t k) { return formatMoney(k); }

// These are short names for the horizontal alignment flags used in the column tables below.
constexpr int L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;

}  // namespace

// Any index other than 1, including negative or out-of-range ones, selects the first company.
const Company& demoCompany(int index) { return kCompanies[index == 1 ? 1 : 0]; }

// "Счет на оплату": bank details of the payee, the goods, totals and the
// signatures of the director and the accountant with the seal.
SampleDocument makeInvoice() {
  const Company& co = kCompanies[0];
  const Buyer buyer;
  SampleDocument doc;
  doc.fileName = "счет.tif";
  doc.subject = "Счет на оплату № 128 от 14 марта 2025 г.";
  doc.title = "Счет на оплату № 128";
  // This is a single portrait page at fine resolution.
  doc.pages.push_back(std::make_unique<Canvas>(false, false));
  Canvas& c = *doc.pages.back();

  // The margins are 15 and 203 mm on a page 215 mm wide.
  const double l = 15, r = 203;
  // Warning line above the bank details, as accounting programs print it.
  c.textBox(QRectF(l, 8, r - l, 10),
            "Внимание! Оплата данного счета означает согласие с условиями поставки товара. Уведомление об оплате "
            "обязательно, в противном случае не гарантируется наличие товара на складе. Товар отпускается по факту "
            "прихода денег на р/с Поставщика, самовывозом, при наличии доверенности и паспорта.",
            sans(7), C | Qt::AlignTop, 0);

  // Bank details block.
  const double top = 21, a = l + 105, b = l + 122;
  const QFont f9 = sans(9), f9b = sans(9, true), f7 = sans(7);
  // The details block is 30 mm high. A rule at 13 mm splits the bank from the payee, columns a and
  // b hold the labels and the numbers, and the short rules split the BIK row and the INN/KPP row.
  c.rect(QRectF(l, top, r - l, 30), 0.2);
  c.line(l, top + 13, r, top + 13, 0.2);
  c.line(a, top, a, top + 30, 0.2);
  c.line(b, top, b, top + 30, 0.2);
  c.line(a, top + 6, r, top + 6, 0.2);
  c.line(l, top + 18, a, top + 18, 0.2);
  c.line(l + 52, top + 13, l + 52, top + 18, 0.2);
  c.text(l + 1, top + 4.5, co.bank, f9);
  c.text(l + 1, top + 11.8, "Банк получателя", f7);
  c.text(a + 1, top + 4.5, "БИК", f9);
  c.text(b + 1, top + 4.5, co.bik, f9);
  c.text(a + 1, top + 10.5, "Сч. №", f9);
  c.text(b + 1, top + 10.5, co.corrAccount, f9);
  c.text(l + 1, top + 17, "ИНН " + co.inn, f9);
  c.text(l + 53, top + 17, "КПП " + co.kpp, f9);
  c.text(a + 1, top + 17, "Сч. №", f9);
  c.text(b + 1, top + 17, co.account, f9);
  c.text(l + 1, top + 22.5, co.name, f9);
  c.text(l + 1, top + 28.8, "Получатель", f7);

  // Title.
  c.text(l, 61, "Счет на оплату № 128 от 14 марта 2025 г.", sans(14, true));
  c.line(l, 64, r, 64, 0.6);

  // Parties.
  double y = 68;
  // The two label lines stand on the left, and the value wraps in bold from 35 mm in. y advances
  // by the taller of the value box and the two label lines, plus a 3 mm gap, so the next party
  // starts below both.
  auto party = [&](const QString& label1, const QString& label2, const QString& value) {
    c.text(l, y + 3.2, label1, f9);
    c.text(l, y + 3.2 + c.lineHeight(f9), label2, f9);
    y += std::max(c.textBox(QRectF(l + 35, y, r - l - 35, 10), value, f9b, L | Qt::AlignTop, 0),
                  2 * c.lineHeight(f9)) + 3;
  };
  party("Поставщик", "(Исполнитель):",
        co.name + ", ИНН " + co.inn + ", КПП " + co.kpp + ", " + co.address + ", тел.: " + co.phone);
  party("Покупатель", "(Заказчик):",
        buyer.name + ", ИНН " + buyer.inn + ", КПП " + buyer.kpp + ", " + buyer.address);
  y += 1;
  c.text(l, y + 3.2, "Основание:", f9);
  c.text(l + 35, y + 3.2, "Договор поставки № 15/24 от 10.01.2025", f9b);
  y += 9;

  // Goods.
  const std::vector<double> w = {9, 93, 17, 12, 27, 30};
  const std::vector<int> al = {C, L, R, L, R, R};
  // The header row is at least 7 mm high with every heading centred. Item rows below are at least
  // 5.5 mm.
  y += tableRow(c, l, y, w, {"№", "Товары (работы, услуги)", "Кол-во", "Ед.", "Цена", "Сумма"}, f9b,
                {C, C, C, C, C, C}, 7);
  int64_t total = 0, vat = 0;  // VAT is worked out line by line, as on the VAT invoice
  for (int i = 0; i < kInvoiceItems; ++i) {
    const Item& it = kItems[i];
    total += gross(it);
    vat += vatIncluded(gross(it));
    y += tableRow(c, l, y, w,
                  {QString::number(i + 1), it.name, QString::number(it.qty), it.unit, money(it.price), money(gross(it))},
                  f9, al, 5.5);
  }
  y += 3;
  // The total labels are right-aligned 32 mm from the right edge, and their amounts end at the
  // edge.
  const double labelX = r - 32, valueX = r;
  c.text(labelX, y + 3, "Итого:", f9b, R);
  c.text(valueX, y + 3, money(total), f9b, R);
  y += 5;
  c.text(labelX, y + 3, "В том числе НДС (20%):", f9b, R);
  c.text(valueX, y + 3, money(vat), f9b, R);
  y += 5;
  c.text(labelX, y + 3, "Всего к оплате:", f9b, R);
  c.text(valueX, y + 3, money(total), f9b, R);
  y += 9;
  c.text(l, y, "Всего наименований " + QString::number(kInvoiceItems) + ", на сумму " + money(total) + " руб.", f9);
  y += 5;
  c.text(l, y, moneyInWords(total), f9b);
  y += 7;
  // With zero padding, textBox returns exactly the wrapped text height, which moves y past the
  // paragraph.
  y += c.textBox(QRectF(l, y, r - l, 20),
                 "Счет действителен к оплате в течение пяти банковских дней. В платежном поручении просим указывать "
                 "номер счета. Товар по настоящему счету поставляется со склада Поставщика в г. Москве.",
                 sans(8), L | Qt::AlignTop, 0);
  y += 2;
  c.line(l, y, r, y, 0.6);

  // Signatures: the director on the left, the accountant on the right.
  y += 17;
  c.text(l, y, "Руководитель", f9b);
  underlined(c, l + 24, l + 62, y + 0.8, QString(), f9, "подпись");
  underlined(c, l + 64, l + 92, y + 0.8, co.directorShort, f9, "расшифровка подписи");
  c.text(l + 100, y, "Бухгалтер", f9b);
  underlined(c, l + 119, l + 155, y + 0.8, QString(), f9, "подпись");
  underlined(c, l + 157, r, y + 0.8, co.accountantShort, f9, "расшифровка подписи");
  c.text(l + 8, y + 16, "М.П.", f9b);

  // Element positions are in 600-units of the stored page and are taken 3 mm above the signature
  // baseline. The x values are the middles of the signature lines: l + 43 is halfway between l +
  // 24 and l + 62, and l + 137 is halfway between l + 119 and l + 155. Example: l + 43 = 58 mm,
  // which is about 1370 units.
  TemplateFile& t = doc.layout;
  t.name = "Счет";
  t.keywords = "Счет на оплату, счет, счёт";
  t.elements = {{"sign1", c.units600(l + 43, y - 3)},
                {"sign2", c.units600(l + 137, y - 3)},
                {"stamp1", c.units600(l + 30, y + 9)}};
  return doc;
}

// "Счет-фактура" in the current landscape form: header fields with their line
// numbers, the goods with VAT and the signature block.
SampleDocument makeVatInvoice() {
  const Company& co = kCompanies[0];
  const Buyer buyer;
  SampleDocument doc;
  doc.fileName = "счет-фактура.tif";
  doc.subject = "Счет-фактура № 128 от 14 марта 2025 г.";
  doc.title = "Счет-фактура № 128";
  // The page is landscape at fine resolution, so its words are recorded with the angle 270.
  doc.pages.push_back(std::make_unique<Canvas>(true, false));
  Canvas& c = *doc.pages.back();

  // The margins are 10 and 287 mm of the 297 mm landscape width.
  const double l = 10, r = 287;
  const QFont f8 = sans(8), f8b = sans(8, true), f7 = sans(7), f6 = sans(6);
  c.textBox(QRectF(205, 7, r - 205, 12),
            "Приложение № 1 к постановлению Правительства Российской Федерации от 26 декабря 2011 г. № 1137", f6,
            L | Qt::AlignTop, 0);

  c.text(l, 22, "СЧЕТ-ФАКТУРА № 128 от 14 марта 2025 г.", sans(11, true));
  c.text(r, 22, "(1)", f7, R);
  c.text(l, 27, "ИСПРАВЛЕНИЕ № -- от --", sans(9, true));
  c.text(r, 27, "(1а)", f7, R);

  double y = 32;
  // The value starts 2 mm after the label's measured width, and its rule runs to 12 mm short of
  // the right edge, where the line number is right-aligned. Each field takes 4.2 mm.
  auto field = [&](const QString& label, const QString& value, const QString& number, bool bold = false) {
    c.text(l, y, label, bold ? f8b : f8);
    const double x = l + c.textWidth(label, bold ? f8b : f8) + 2;
    c.text(x, y, value, f8);
    c.line(x, y + 0.8, r - 12, y + 0.8, 0.12);
    c.text(r, y, number, f7, R);
    y += 4.2;
  };
  field("Продавец:", co.name, "(2)", true);
  field("Адрес:", co.address, "(2а)");
  field("ИНН/КПП продавца:", co.inn + "/" + co.kpp, "(2б)");
  field("Грузоотправитель и его адрес:", "он же", "(3)");
  field("Грузополучатель и его адрес:", buyer.name + ", " + buyer.address, "(4)");
  field("К платежно-расчетному документу", "№ 356 от 12.03.2025", "(5)");
  field("Документ об отгрузке", "№ п/п 1-7 № 128 от 14.03.2025", "(5а)");
  field("Покупатель:", buyer.name, "(6)", true);
  field("Адрес:", buyer.address, "(6а)");
  field("ИНН/КПП покупателя:", buyer.inn + "/" + buyer.kpp, "(6б)");
  field("Валюта: наименование, код", "Российский рубль, 643", "(7)");
  field("Идентификатор государственного контракта, договора (соглашения) (при наличии):", "", "(8)");
  y += 1;

  // The sixteen widths add up to 277 mm, exactly l to r. The header columns, the item rows and the
  // grouped captions all rely on these widths.
  const std::vector<double> w = {7, 13, 55, 11, 10, 17, 13, 17, 21, 12, 12, 18, 21, 11, 15, 24};
  // Header: grouped cells drawn by hand over the single columns.
  const double headTop = y, headH = 22, numH = 4;
  double x = l;
  const QStringList heads = {
      "№ п/п",
      "Код товара/ работ, услуг",
      "Наименование товара (описание выполненных работ, оказанных услуг), имущественного права",
      "Код вида товара",
      "код",
      "условное обозначение (национальное)",
      "Количество (объем)",
      "Цена (тариф) за единицу измерения",
      "Стоимость товаров (работ, услуг), имущественных прав без налога - всего",
      "В том числе сумма акциза",
      "Налоговая ставка",
      "Сумма налога, предъявляемая покупателю",
      "Стоимость товаров (работ, услуг), имущественных прав с налогом - всего",
      "цифровой код",
      "краткое наименование",
      "Регистрационный номер декларации на товары или регистрационный номер партии товара, подлежащего "
      "прослеживаемости"};
  const QStringList numbers = {"А", "Б", "1", "1а", "2", "2а", "3", "4", "5", "6", "7", "8", "9", "10", "10а", "11"};
  for (size_t i = 0; i < w.size(); ++i) {
    // Columns 4 and 5, and 13 and 14, start 9 mm lower. The group captions drawn after this loop
    // fill the top 9 mm above each pair.
    const bool grouped = i == 4 || i == 5 || i == 13 || i == 14;
    const double cellTop = grouped ? headTop + 9 : headTop;
    c.rect(QRectF(x, cellTop, w[i], headTop + headH - cellTop), 0.15);
    c.textBox(QRectF(x, cellTop, w[i], headTop + headH - cellTop), heads[int(i)], f6, C | Qt::AlignVCenter, 0.5);
    c.rect(QRectF(x, headTop + headH, w[i], numH), 0.15);
    c.textBox(QRectF(x, headTop + headH, w[i], numH), numbers[int(i)], f6, C | Qt::AlignVCenter, 0.3);
    x += w[i];
  }
  // unitX = 10 + 86 = 96 mm, the left edge of column 4. countryX adds the nine widths that follow,
  // giving 237 mm, the left edge of column 13. The group widths 27 and 26 are the two column
  // pairs.
  const double unitX = l + 7 + 13 + 55 + 11, countryX = unitX + 10 + 17 + 13 + 17 + 21 + 12 + 12 + 18 + 21;
  c.rect(QRectF(unitX, headTop, 27, 9), 0.15);
  c.textBox(QRectF(unitX, headTop, 27, 9), "Единица измерения", f6, C | Qt::AlignVCenter, 0.5);
  c.rect(QRectF(countryX, headTop, 26, 9), 0.15);
  c.textBox(QRectF(countryX, headTop, 26, 9), "Страна происхождения товара", f6, C | Qt::AlignVCenter, 0.5);
  y = headTop + headH + numH;

  const std::vector<int> al = {C, C, L, C, C, C, R, R, R, C, C, R, R, C, C, C};
  int64_t totalNet = 0, totalVat = 0, totalGross = 0;
  for (int i = 0; i < kInvoiceItems; ++i) {
    const Item& it = kItems[i];
    const int64_t g = gross(it), vat = vatIncluded(g), net = g - vat;
    totalNet += net;
    totalVat += vat;
    totalGross += g;
    // This is the net unit price rounded half up to whole kopecks. Example: net 1000 and qty 3
    // give 100000 / 3 = 33333, plus 50 is 33383, divided by 100 is 333 kopecks.
    const int64_t priceNet = (net * 100 / it.qty + 50) / 100;  // kopecks, rounded
    y += tableRow(c, l, y, w,
                  {QString::number(i + 1), QString("0%1").arg(1040 + i * 7), it.name, "--", it.okei, it.unit,
                   QString::number(it.qty), money(priceNet), money(net), "без акциза", "20%", money(vat), money(g),
                   "643", "РОССИЯ", "--"},
                  f7, al, 5);
  }
  // Totals row: the caption spans the columns up to the cost without tax.
  const double capW = 7 + 13 + 55 + 11 + 10 + 17 + 13 + 17;
  // The caption cell is 143 mm wide, the sum of the first eight widths. The five total cells that
  // follow reuse widths 8 to 12 of the item columns.
  c.rect(QRectF(l, y, capW, 5.5), 0.15);
  c.text(l + 1, y + 3.9, "Всего к оплате (9)", f8b);
  x = l + capW;
  const QStringList totals = {money(totalNet), "X", "X", money(totalVat), money(totalGross)};
  const std::vector<double> tw = {21, 12, 12, 18, 21};
  for (int i = 0; i < totals.size(); ++i) {
    c.rect(QRectF(x, y, tw[size_t(i)], 5.5), 0.15);
    // The two middle cells are centred X marks; the amounts are right-aligned.
    c.textBox(QRectF(x, y, tw[size_t(i)], 5.5), totals[i], f8b, (i == 1 || i == 2 ? C : R) | Qt::AlignVCenter);
    x += tw[size_t(i)];
  }
  y += 5.5;

  // Signature block.
  y += 12;
  // The wrapped caption box starts 6.5 mm above the signature rule, so its text ends just over the
  // line.
  c.textBox(QRectF(l, y - 6.5, 45, 10), "Руководитель организации или иное уполномоченное лицо", f7, L | Qt::AlignTop, 0);
  underlined(c, l + 47, l + 80, y, QString(), f7, "(подпись)");
  underlined(c, l + 82, l + 130, y, co.directorShort, f8, "(ф.и.о.)", C);
  c.textBox(QRectF(l + 140, y - 6.5, 45, 10), "Главный бухгалтер или иное уполномоченное лицо", f7, L | Qt::AlignTop, 0);
  underlined(c, l + 187, l + 220, y, QString(), f7, "(подпись)");
  underlined(c, l + 222, r, y, co.accountantShort, f8, "(ф.и.о.)", C);
  // signY keeps the first signature row for the element positions, because y moves on to the
  // second row.
  const double signY = y;
  y += 14;
  c.textBox(QRectF(l, y - 6.5, 45, 10), "Индивидуальный предприниматель или иное уполномоченное лицо", f7,
            L | Qt::AlignTop, 0);
  underlined(c, l + 47, l + 80, y, QString(), f7, "(подпись)");
  underlined(c, l + 82, l + 130, y, QString(), f8, "(ф.и.о.)", C);
  underlined(c, l + 140, r, y, QString(), f8,
             "(реквизиты свидетельства о государственной регистрации индивидуального предпринимателя)", C);

  TemplateFile& t = doc.layout;
  t.name = "Счет-фактура";
  t.keywords = "Счет-фактура, СЧЕТ-ФАКТУРА №";
  // Together with the angle 270 on each element, this marks the layout as belonging to a turned
  // page.
  t.landscape = true;
  // Shown turned (the page lies across the raster), so the pictures are
  // turned with it to stand upright on screen.
  t.elements = {{"sign1", c.units600(l + 63, signY - 3), 270},
                {"sign2", c.units600(l + 203, signY - 3), 270},
                {"stamp1", c.units600(l + 40, signY + 3), 270}};
  return doc;
}

// "Товарная накладная" after the unified form ТОРГ-12: two pages of goods at
// standard fax resolution, the release signatures on the second page.
SampleDocument makeWaybill() {
  const Company& co = kCompanies[0];
  const Buyer buyer;
  SampleDocument doc;
  doc.fileName = "накладная.tif";
  doc.subject = "Товарная накладная № 129 от 14 марта 2025 г.";
  doc.title = "Товарная накладная № 129";
  const double l = 12, r = 207;
  const QFont f7 = sans(7), f7b = sans(7, true), f6 = sans(6), f8 = sans(8), f8b = sans(8, true);

  // This is a standard-resolution portrait page: record() halves the word rows and toBitmap()
  // thresholds pairs of rows.
  doc.pages.push_back(std::make_unique<Canvas>(false, true));
  Canvas* c = doc.pages.back().get();

  c->textBox(QRectF(r - 70, 6, 70, 8),
             "Унифицированная форма № ТОРГ-12\nУтверждена постановлением Госкомстата России от 25.12.98 № 132", f6,
             R | Qt::AlignTop, 0);
  // Codes column on the right.
  const double codeL = r - 24, capR = codeL - 1;
  // The codes column starts with a 4.5 mm "Коды" heading, then twelve 5 mm rows.
  double y = 16;
  c->rect(QRectF(codeL, y, 24, 4.5), 0.15);
  c->text(codeL + 12, y + 3.3, "Коды", f7, C);
  y += 4.5;
  const struct {
    const char* caption;
    QString code;
  } codes[] = {{"Форма по ОКУД", "0330212"}, {"по ОКПО", co.okpo},      {"", ""},
               {"Вид деятельности по ОКДП", ""}, {"по ОКПО", buyer.okpo}, {"по ОКПО", co.okpo},
               {"по ОКПО", buyer.okpo},      {"номер", "15/24"},          {"дата", "10.01.2025"},
               {"номер", ""},                {"дата", ""},                {"Вид операции", ""}};
  for (const auto& row : codes) {
    // A row without a caption gets a thinner frame and no caption text.
    c->rect(QRectF(codeL, y, 24, 5), row.caption[0] ? 0.3 : 0.15);
    c->text(codeL + 12, y + 3.6, row.code, f7, C);
    if (row.caption[0]) c->text(capR, y + 3.6, row.caption, f6, R);
    y += 5;
  }
  // 16 + 4.5 + 5 * 7 = 55.5 mm is the top of the eighth code row. Each 10 mm label box spans a
  // number row and a date row.
  c->textBox(QRectF(capR - 38, 16 + 4.5 + 5 * 7, 24, 10), "Основание", f6, R | Qt::AlignVCenter, 0);
  c->textBox(QRectF(capR - 38, 16 + 4.5 + 5 * 9, 24, 10), "Транспортная накладная", f6, R | Qt::AlignVCenter, 0);

  // Parties on the left.
  const double fieldL = l + 28, fieldR = capR - 40;
  y = 24;
  // The value box starts 3.4 mm above the label baseline, and its bottom less 0.2 mm places the
  // rule. The caption sits 2.2 mm under the rule, and the next label baseline is 6.5 mm below it,
  // so long wrapped values push later parties down.
  auto party = [&](const char* label, const QString& value, const char* caption) {
    c->text(l, y, label, f7);
    const double h = c->textBox(QRectF(fieldL, y - 3.4, fieldR - fieldL, 10), value, f7, L | Qt::AlignTop, 0.5);
    const double bottom = y - 3.4 + h - 0.2;
    c->line(fieldL, bottom, fieldR, bottom, 0.12);
    c->text((fieldL + fieldR) / 2, bottom + 2.2, caption, f6, C);
    y = bottom + 6.5;
  };
  const QString coFull = co.name + ", ИНН " + co.inn + ", " + co.address + ", тел.: " + co.phone + ", р/с " + co.account +
                         ", в банке " + co.bank + ", БИК " + co.bik + ", к/с " + co.corrAccount;
  const QString buyerFull = buyer.name + ", ИНН " + buyer.inn + ", " + buyer.address + ", р/с " + buyer.account +
                            ", в банке " + buyer.bank + ", БИК " + buyer.bik + ", к/с " + buyer.corrAccount;
  party("Грузоотправитель", coFull, "организация, адрес, телефон, факс, банковские реквизиты");
  // This is the second, empty line of the shipper with its own caption. It sits 2 mm above the y
  // that party left.
  c->line(fieldL, y - 2, fieldR, y - 2, 0.12);
  c->text((fieldL + fieldR) / 2, y + 0.2, "структурное подразделение", f6, C);
  y += 4;
  party("Грузополучатель", buyerFull, "организация, адрес, телефон, факс, банковские реквизиты");
  party("Поставщик", coFull, "организация, адрес, телефон, факс, банковские реквизиты");
  party("Плательщик", buyerFull, "организация, адрес, телефон, факс, банковские реквизиты");
  party("Основание", "Договор поставки № 15/24 от 10.01.2025", "договор, заказ-наряд");

  // Number and date.
  y += 2;
  const double nL = l + 70;
  // The title ends 4 mm left of the number and date boxes and sits 7.5 mm below their top.
  c->text(nL - 4, y + 7.5, "ТОВАРНАЯ НАКЛАДНАЯ", sans(10, true), R);
  c->rect(QRectF(nL, y, 28, 5), 0.15);
  c->rect(QRectF(nL + 28, y, 28, 5), 0.15);
  c->textBox(QRectF(nL, y, 28, 5), "Номер документа", f6, C | Qt::AlignVCenter, 0.2);
  c->textBox(QRectF(nL + 28, y, 28, 5), "Дата составления", f6, C | Qt::AlignVCenter, 0.2);
  c->rect(QRectF(nL, y + 5, 28, 5), 0.4);
  c->rect(QRectF(nL + 28, y + 5, 28, 5), 0.4);
  c->text(nL + 14, y + 8.7, "129", f8b, C);
  c->text(nL + 42, y + 8.7, "14.03.2025", f8b, C);
  y += 14;

  // Goods table.
  const std::vector<double> w = {6, 43, 8, 9, 8, 8, 9, 8, 9, 12, 14, 16, 8, 14, 16};
  const std::vector<int> al = {C, L, C, C, C, C, C, C, C, R, R, R, C, R, R};
  const QStringList numbers = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"};
  // The header takes a canvas because it is drawn again on the second page. It returns 18.5 mm: 15
  // for the headings and 3.5 for the column numbers.
  auto header = [&](Canvas& cv, double top) {
    const QStringList heads = {"Но- мер по по- рядку", "наименование, характеристика, сорт, артикул товара", "код",
                               "наиме- нование", "код по ОКЕИ", "Вид упа- ковки", "в одном месте",
                               "мест, штук", "Масса брутто", "Коли- чество (масса нетто)", "Цена, руб. коп.",
                               "Сумма без учета НДС, руб. коп.", "ставка, %", "сумма, руб. коп.",
                               "Сумма с учетом НДС, руб. коп."};
    const double h = 15, groupH = 5;
    double x = l;
    for (size_t i = 0; i < w.size(); ++i) {
      // Grouped columns start 5 mm lower, under the group captions drawn by the second loop.
      const bool grouped = i == 1 || i == 2 || i == 3 || i == 4 || i == 6 || i == 7 || i == 12 || i == 13;
      const double t = grouped ? top + groupH : top;
      cv.rect(QRectF(x, t, w[i], top + h - t), 0.15);
      cv.textBox(QRectF(x, t, w[i], top + h - t), heads[int(i)], f6, C | Qt::AlignVCenter, 0.3);
      cv.rect(QRectF(x, top + h, w[i], 3.5), 0.15);
      cv.textBox(QRectF(x, top + h, w[i], 3.5), numbers[int(i)], f6, C | Qt::AlignVCenter, 0.2);
      x += w[i];
    }
    const struct {
      int first, count;
      const char* text;
    } groups[] = {{1, 2, "Товар"}, {3, 2, "Единица измерения"}, {6, 2, "Количество"}, {12, 2, "НДС"}};
    for (const auto& g : groups) {
      double gx = l;
      // A group's left edge and width are sums over w. Example: the "Количество" group starts
      // after columns 0 to 5, at l + 6 + 43 + 8 + 9 + 8 + 8 = l + 82, and is 9 + 8 = 17 mm wide.
      for (int i = 0; i < g.first; ++i) gx += w[size_t(i)];
      double gw = 0;
      for (int i = 0; i < g.count; ++i) gw += w[size_t(g.first + i)];
      cv.rect(QRectF(gx, top, gw, groupH), 0.15);
      cv.textBox(QRectF(gx, top, gw, groupH), g.text, f6, C | Qt::AlignVCenter, 0.2);
    }
    return h + 3.5;
  };
  y += header(*c, y);

  // page holds the sums for the current sheet and is reset on each break. all holds the sums for
  // the whole waybill.
  struct Sums {
    int64_t qty = 0, net = 0, vat = 0, gross = 0;
  } page, all;
  // The totals start under column 9, quantity, which is l + 108 mm. The caption is right-aligned
  // 1.5 mm to the left of it, and each call moves the caller's y down by the 4.8 mm row.
  auto totalsRow = [&](Canvas& cv, double& ty, const char* caption, const Sums& s) {
    double x = l;
    for (int i = 0; i < 9; ++i) x += w[size_t(i)];
    cv.text(x - 1.5, ty + 3.3, caption, f7b, R);
    const QStringList cells = {QString::number(s.qty), "X", money(s.net), "X", money(s.vat), money(s.gross)};
    for (int i = 0; i < 6; ++i) {
      cv.rect(QRectF(x, ty, w[size_t(9 + i)], 4.8), 0.15);
      cv.textBox(QRectF(x, ty, w[size_t(9 + i)], 4.8), cells[i], f7b, (i == 1 || i == 3 ? C : R) | Qt::AlignVCenter);
      x += w[size_t(9 + i)];
    }
    ty += 4.8;
  };

  // This is the lowest y in millimetres that a row and the page totals below it may reach.
  const double pageBottom = 285;
  for (int i = 0; i < kAllItems; ++i) {
    const Item& it = kItems[i];
    const int64_t g = gross(it), vat = vatIncluded(g), net = g - vat;
    const int64_t priceNet = (net * 100 / it.qty + 50) / 100;
    const QStringList cells = {QString::number(i + 1),
                               it.name,
                               QString("0%1").arg(1040 + i * 7),
                               it.unit,
                               it.okei,
                               "",
                               "",
                               "",
                               "",
                               QString::number(it.qty),
                               money(priceNet),
                               money(net),
                               "20%",
                               money(vat),
                               money(g)};
    // The row is measured without drawing. 5 mm is left for the 4.8 mm totals row, so a break
    // always has room for the page totals.
    const double h = tableRow(*c, l, y, w, cells, f7, al, 4.6, false);
    if (y + h + 5 > pageBottom) {
      // Order matters: the totals are drawn on the old page before page is reset and c moves to
      // the new canvas. The new page restarts at 13 mm under its own header.
      totalsRow(*c, y, "Итого", page);
      page = Sums();
      doc.pages.push_back(std::make_unique<Canvas>(false, true));
      c = doc.pages.back().get();
      c->text(r, 10, "Страница 2", f7, R);
      y = 13;
      y += header(*c, y);
    }
    y += tableRow(*c, l, y, w, cells, f7, al, 4.6);
    // Every row adds to both the page totals and the document totals.
    for (Sums* s : {&page, &all}) {
      s->qty += it.qty;
      s->net += net;
      s->vat += vat;
      s->gross += g;
    }
  }
  // The last page gets its own totals, then a second row with the totals of the whole waybill.
  totalsRow(*c, y, "Итого", page);
  totalsRow(*c, y, "Всего по накладной", all);

  // Release and receipt block.
  y += 6;
  c->text(l, y, "Товарная накладная имеет приложение на", f7);
  underlined(*c, l + 52, l + 80, y + 0.8, QString(), f7);
  c->text(l + 82, y, "листах", f7);
  y += 5;
  c->text(l, y, "и содержит", f7);
  // The spelled-out count must be changed together with kItems, since it is written here and not
  // derived from kAllItems.
  underlined(*c, l + 16, l + 120, y + 0.8, "тридцать шесть", f7, "прописью", C);
  c->text(l + 122, y, "порядковых номеров записей", f7);
  y += 8;
  c->text(l, y, "Всего мест", f7);
  underlined(*c, l + 16, l + 60, y + 0.8, QString(), f7, "прописью");
  c->text(l + 64, y, "Масса груза (нетто)", f7);
  underlined(*c, l + 92, r - 20, y + 0.8, QString(), f7, "прописью");
  y += 7;
  c->text(l + 64, y, "Масса груза (брутто)", f7);
  underlined(*c, l + 92, r - 20, y + 0.8, QString(), f7, "прописью");
  y += 7;
  c->text(l, y, "Приложение (паспорта, сертификаты и т.п.) на", f7);
  underlined(*c, l + 58, l + 78, y + 0.8, QString(), f7, "прописью");
  c->text(l + 80, y, "листах", f7);
  c->text(l + 100, y, "По доверенности №", f7);
  underlined(*c, l + 126, l + 150, y + 0.8, QString(), f7);
  c->text(l + 152, y, "от", f7);
  underlined(*c, l + 157, r, y + 0.8, QString(), f7);
  y += 7;
  c->text(l, y, "Всего отпущено на сумму", f7);
  // The amount in words is the gross total of all items and wraps in a 92 mm box under the
  // caption.
  c->textBox(QRectF(l, y + 1, 92, 12), moneyInWords(all.gross), f7b, L | Qt::AlignTop, 0);
  c->text(l + 100, y, "выданной", f7);
  underlined(*c, l + 114, r, y + 0.8, QString(), f7, "кем, кому (организация, должность, фамилия, и. о.)");
  y += 14;
  const double mid = l + 97;
  // This rule divides the release signatures on the left from the receipt signatures on the right.
  // It runs from 4 mm above the first signature row to 48 mm below it.
  c->line(mid, y - 4, mid, y + 48, 0.3);

  c->text(l, y, "Отпуск груза разрешил", f7);
  underlined(*c, l + 32, l + 57, y + 0.8, "Ген. директор", f7, "должность");
  underlined(*c, l + 59, l + 76, y + 0.8, QString(), f7, "подпись");
  underlined(*c, l + 78, mid - 2, y + 0.8, co.directorShort, f7, "расшифровка подписи");
  // directorY and accountantY keep the baselines for the element positions below.
  const double directorY = y;
  c->text(mid + 3, y, "Груз принял", f7);
  underlined(*c, mid + 22, mid + 45, y + 0.8, QString(), f7, "должность");
  underlined(*c, mid + 47, mid + 64, y + 0.8, QString(), f7, "подпись");
  underlined(*c, mid + 66, r, y + 0.8, QString(), f7, "расшифровка подписи");
  y += 11;
  c->text(l, y, "Главный (старший) бухгалтер", f7);
  underlined(*c, l + 59, l + 76, y + 0.8, QString(), f7, "подпись");
  underlined(*c, l + 78, mid - 2, y + 0.8, co.accountantShort, f7, "расшифровка подписи");
  const double accountantY = y;
  c->text(mid + 3, y, "Груз получил", f7);
  c->text(mid + 3, y + 3.2, "грузополучатель", f7);
  underlined(*c, mid + 22, mid + 45, y + 0.8, QString(), f7, "должность");
  underlined(*c, mid + 47, mid + 64, y + 0.8, QString(), f7, "подпись");
  underlined(*c, mid + 66, r, y + 0.8, QString(), f7, "расшифровка подписи");
  y += 11;
  c->text(l, y, "Отпуск груза произвел", f7);
  underlined(*c, l + 32, l + 57, y + 0.8, "Кладовщик", f7, "должность");
  underlined(*c, l + 59, l + 76, y + 0.8, QString(), f7, "подпись");
  underlined(*c, l + 78, mid - 2, y + 0.8, co.storekeeper, f7, "расшифровка подписи");
  y += 12;
  c->text(l + 10, y, "М.П.", f8b);
  c->text(l + 45, y, "«14» марта 2025 года", f7);
  c->text(mid + 13, y, "М.П.", f8b);
  c->text(mid + 45, y, "«___» ____________ 20___ года", f7);

  TemplateFile& t = doc.layout;
  t.name = "Накладная";
  t.keywords = "Товарная накладная, накладная, ТОРГ-12";
  // The release lines stand close together: the signatures are written
  // smaller there.
  t.elements = {{"sign1", c->units600(l + 67.5, directorY - 2), 0, -1, 0.75},
                {"sign2", c->units600(l + 67.5, accountantY - 2), 0, -1, 0.75},
                {"stamp1", c->units600(l + 25, y - 4)}};
  return doc;
}

// These are fixed 600-unit positions. Example: 2600 / 600 inch is about 110 mm across and 5900 is
// about 250 mm down. The template has no keywords.
TemplateFile defaultTemplate() {
  // Positions on an A4 page at the usual place of the signature lines.
  TemplateFile t;
  t.name = "По умолчанию";
  t.elements = {{"sign1", QPoint(2600, 5900)}, {"stamp1", QPoint(1500, 6150)}};
  return t;
}

}  // namespace sampledocs
