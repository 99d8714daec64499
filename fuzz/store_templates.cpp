// Template files as found on disk: the input is parsed as a template, written
// back and parsed again; the second reading must give the same template.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "store/keywords.h"

// Floats are written with seven significant digits.
static bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }

static bool Same(const TTemplate& a, const TTemplate& b) {
  if (a.KeyWords != b.KeyWords || a.Landscape != b.Landscape || a.LandscapeInvert != b.LandscapeInvert ||
      a.Elements.size() != b.Elements.size())
    return false;
  for (qsizetype i = 0; i < a.Elements.size(); ++i) {
    const TTemplateElement& x = a.Elements[i];
    const TTemplateElement& y = b.Elements[i];
    if (x.Section != y.Section || x.Type != y.Type || x.Page != y.Page || x.DiffLoc != y.DiffLoc || x.X != y.X ||
        x.Y != y.Y || x.Angle != y.Angle || !Near(x.Scale, y.Scale) || !Near(x.Saturation, y.Saturation))
      return false;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TTemplate t = ParseTemplate(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  for (const TTemplateElement& e : t.Elements) {
    bool fromEnd = false;
    if (auto page = ElementPage(e.Page, 3, fromEnd)) (void)ElementStamps(e, *page, 3);
  }
  // Written as UTF-16 so that no text is lost on the way (lone surrogates).
  const QString text = TemplateText(t);
  QByteArray bytes("\xFF\xFE", 2);
  for (QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  const TTemplate back = ParseTemplate(bytes);
  if (!Same(t, back)) std::abort();
  return 0;
}
