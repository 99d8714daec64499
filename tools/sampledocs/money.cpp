/*
 * Formats kopeck amounts the way Russian documents print them and computes 20 % VAT. formatMoney
 * prints digits grouped by spaces, with a comma before two kopeck digits. moneyInWords splits the
 * rubles into millions, thousands and a remainder, spells each group with triad, and picks each
 * noun's form with plural. The VAT helpers round with integer arithmetic.
 */
#include "tools/sampledocs/money.h"

#include <QStringList>

namespace sampledocs {

namespace {

// The form of a counted noun: 1 рубль, 2 рубля, 5 рублей.
QString plural(int64_t n, const char* one, const char* few, const char* many) {
  // The teens 11..14 take the "many" form before the last digit is looked at: 112 gives рублей,
  // but 21 gives рубль.
  const int64_t tens = n % 100, units = n % 10;
  if (tens >= 11 && tens <= 14) return QString::fromUtf8(many);
  if (units == 1) return QString::fromUtf8(one);
  if (units >= 2 && units <= 4) return QString::fromUtf8(few);
  return QString::fromUtf8(many);
}

// Words for 1..999; feminine for thousands (одна тысяча, две тысячи).
QStringList triad(int n, bool feminine) {
  static const char* hundreds[] = {"",        "сто",      "двести", "триста",    "четыреста",
                                   "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот"};
  static const char* tens[] = {"",          "",           "двадцать",  "тридцать",   "сорок",
                               "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
  static const char* teens[] = {"десять",     "одиннадцать", "двенадцать",   "тринадцать",   "четырнадцать",
                                "пятнадцать", "шестнадцать", "семнадцать",   "восемнадцать", "девятнадцать"};
  static const char* units[] = {"", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};
  QStringList w;
  if (n / 100) w << QString::fromUtf8(hundreds[n / 100]);
  const int rest = n % 100;
  if (rest >= 10 && rest < 20) {
    w << QString::fromUtf8(teens[rest - 10]);
  } else {
    if (rest / 10) w << QString::fromUtf8(tens[rest / 10]);
    const int u = rest % 10;
    if (u == 1 && feminine) w << QString::fromUtf8("одна");
    else if (u == 2 && feminine) w << QString::fromUtf8("две");
    else if (u) w << QString::fromUtf8(units[u]);
  }
  return w;
}

}  // namespace

QString formatMoney(int64_t kopecks) {
  QString whole = QString::number(kopecks / 100);
  // Spaces are inserted from the right in steps of three: "48250" gets one at index 2, giving "48
  // 250".
  for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, u' ');
  return whole + u',' + QString::number(kopecks % 100).rightJustified(2, u'0');
}

QString moneyInWords(int64_t kopecks) {
  const int64_t rubles = kopecks / 100;
  QStringList w;
  const int millions = int(rubles / 1000000 % 1000), thousands = int(rubles / 1000 % 1000), rest = int(rubles % 1000);
  if (millions) w << triad(millions, false) << plural(millions, "миллион", "миллиона", "миллионов");
  if (thousands) w << triad(thousands, true) << plural(thousands, "тысяча", "тысячи", "тысяч");
  if (rest) w << triad(rest, false);
  // When there are zero whole rubles, no group adds words, so the sum reads "ноль рублей".
  if (w.isEmpty()) w << QString::fromUtf8("ноль");
  w << plural(rubles, "рубль", "рубля", "рублей");
  const int64_t k = kopecks % 100;
  w << QString::number(k).rightJustified(2, u'0') << plural(k, "копейка", "копейки", "копеек");
  QString s = w.join(u' ');
  // Only the first letter is raised, as in "Сорок восемь тысяч".
  s[0] = s[0].toUpper();
  return s;
}

// Adding 60, half the divisor, rounds half up: 100 kopecks gives 2060/120 = 17.
int64_t vatIncluded(int64_t grossKopecks) { return (grossKopecks * 20 + 60) / 120; }
// Adding 50 rounds half up: 3 kopecks gives 110/100 = 1.
int64_t vatOnTop(int64_t netKopecks) { return (netKopecks * 20 + 50) / 100; }

}  // namespace sampledocs
