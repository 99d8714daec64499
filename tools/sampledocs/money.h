// Money as Russian business documents print it.
#pragma once

#include <QString>

#include <cstdint>

namespace sampledocs {

// 4825000 kopecks -> "48 250,00".
QString formatMoney(int64_t kopecks);
// 4825000 kopecks -> "Сорок восемь тысяч двести пятьдесят рублей 00 копеек".
QString moneyInWords(int64_t kopecks);
// The VAT contained in a gross amount at 20 %, rounded to the kopeck.
int64_t vatIncluded(int64_t grossKopecks);
// The VAT on a net amount at 20 %, rounded to the kopeck.
int64_t vatOnTop(int64_t netKopecks);

}  // namespace sampledocs
