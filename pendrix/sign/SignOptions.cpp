/*
 * Turns the batch signer's command line into TSignOptions and holds its help text. Arguments are
 * read left to right. Plain words become files, the help and version flags are set, and each value
 * option is checked as soon as its value is read. The first bad argument ends the parse with a
 * Russian message. A repeated option overwrites the earlier one, and files from before and after a
 * "--" are collected together.
 */
#include "sign/SignOptions.h"

#include "store/FaxServer.h"

// Besides the options listed here, the parser also accepts -h, --output, "tiff" and "gray".
const char kSignHelp[] =
    "Использование: pendrix-sign [--company N] [--template ИМЯ] [--format pdf|tif|grey|bw] [-o ПАПКА]\n"
    "                    [-j N] [--seed N] [--fax НОМЕР [--recipient ИМЯ]] ФАЙЛ...\n"
    "\n"
    "Подписывает документы без окна программы. Для каждого файла шаблон выбирается\n"
    "по ключевым словам так же, как в окне Pendrix; подписи, печати и надписи\n"
    "выбранной организации ставятся по шаблону (с теми же случайными отклонениями\n"
    "и тем же выбором картинок по кругу, что и в окне) и подписанный документ\n"
    "сохраняется под тем именем, которое дало бы окно. Используются та же папка\n"
    "данных и те же настройки.\n"
    "\n"
    "  --company N       номер организации (по умолчанию та, что выбрана в окне)\n"
    "  --template ИМЯ    один шаблон для всех документов: имя файла шаблона, с .tpl или без\n"
    "  --format ФОРМАТ   pdf  - PDF (по умолчанию)\n"
    "                    tif  - факсимильный TIFF\n"
    "                    grey - PDF, страницы в оттенках серого\n"
    "                    bw   - PDF, страницы чёрно-белые\n"
    "  -o ПАПКА          папка для подписанных документов (по умолчанию папка из настроек)\n"
    "  --fax НОМЕР       ещё и передать каждый подписанный документ по факсу на НОМЕР:\n"
    "                    через факс-сервер HylaFAX (пакет hylafax-client; сервер, пользователь\n"
    "                    и другая программа для факсов - в настройках программы, страница \"Факс\")\n"
    "  --recipient ИМЯ   имя получателя факса\n"
    "  -j N, --jobs N    сколько документов записывать одновременно (по умолчанию\n"
    "                    по числу ядер); результат тот же, что и по одному\n"
    "  --seed N          начальное значение случайных отклонений: с тем же значением\n"
    "                    подписи и печати ложатся так же\n"
    "  --help            показать эту справку и выйти\n"
    "  --version         показать версию и выйти\n"
    "\n"
    "Файлы: документы TIFF и PDF, PDF других программ, картинки и сканы PNG, JPEG,\n"
    "BMP и TIFF. Страницы PDF других программ и сканов переводятся в 200 точек на дюйм;\n"
    "слова PDF становятся текстовым слоем документа, текст сканов распознаётся\n"
    "(нужны пакеты tesseract-ocr-rus и tesseract-ocr-eng).\n"
    "\n"
    "Ход работы выводится в поток ошибок, по строке на документ (в терминале ещё\n"
    "и полоса хода). Для документа, который не удалось подписать, не пишется ничего.\n"
    "С --fax в той же строке - номер задания факс-сервера или причина отказа.\n"
    "\n"
    "Код завершения: 0 - все документы подписаны (и с --fax поставлены в очередь\n"
    "факс-сервера), 1 - хотя бы один не подписан или не передан,\n"
    "2 - ошибка в командной строке или в настройках.\n";

namespace {

// Format and Pdf are always set as a pair, and tif keeps fifStandart with Pdf false. An unknown
// value leaves the options unchanged and returns false.
bool ReadFormat(const QString& value, TSignOptions& o) {
  if (value == QLatin1String("pdf")) {
    o.Format = fifStandart;
    o.Pdf = true;
  } else if (value == QLatin1String("tif") || value == QLatin1String("tiff")) {
    o.Format = fifStandart;
    o.Pdf = false;
  } else if (value == QLatin1String("grey") || value == QLatin1String("gray")) {
    o.Format = fif256GrayScaleBMP;
    o.Pdf = true;
  } else if (value == QLatin1String("bw")) {
    o.Format = fifBWBMP;
    o.Pdf = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

QString ParseSignOptions(const QStringList& arguments, TSignOptions& o) {
  // Set by "--": every later argument is a file, even one starting with '-'.
  bool onlyFiles = false;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // A lone "-" counts as a file name, not as an option.
    if (onlyFiles || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
      o.Files << a;
      continue;
    }
    if (a == QLatin1String("--")) {
      onlyFiles = true;
      continue;
    }
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      o.Help = true;
      continue;
    }
    if (a == QLatin1String("--version")) {
      o.Version = true;
      continue;
    }
    // Options with a value: "--name value", "--name=value" or "-jN".
    QString name = a, value;
    bool inline_ = false;
    // Only long options are split at '=', for example "--company=3". So "-o=dir" stays whole and
    // is refused as an unknown option.
    if (const int eq = a.indexOf(QLatin1Char('=')); a.startsWith(QLatin1String("--")) && eq > 0) {
      name = a.left(eq);
      value = a.mid(eq + 1);
      inline_ = true;
    } else if (a.startsWith(QLatin1String("-j")) && a.size() > 2) {
      name = a.left(2);
      value = a.mid(2);
      inline_ = true;
    }
    const bool known = name == QLatin1String("--company") || name == QLatin1String("--template") ||
                       name == QLatin1String("--format") || name == QLatin1String("-o") ||
                       name == QLatin1String("--output") || name == QLatin1String("--fax") ||
                       name == QLatin1String("--recipient") || name == QLatin1String("-j") ||
                       name == QLatin1String("--jobs") || name == QLatin1String("--seed");
    // The message names the whole argument, including any "=value".
    if (!known) return QStringLiteral("неизвестный параметр %1").arg(a);
    // The next argument is taken as the value even if it begins with '-'. So "-o --fax" makes
    // "--fax" the output folder.
    if (!inline_) {
      if (i + 1 >= arguments.size()) return QStringLiteral("у параметра %1 нет значения").arg(name);
      value = arguments[++i];
    }
    if (name == QLatin1String("--company")) {
      bool ok = false;
      const int n = value.toInt(&ok);
      // 0 is a valid company number; only negatives and non-numbers are refused.
      if (!ok || n < 0) return QStringLiteral("номер организации должен быть числом: %1").arg(value);
      o.Company = n;
    } else if (name == QLatin1String("-j") || name == QLatin1String("--jobs")) {
      bool ok = false;
      const int n = value.toInt(&ok);
      // The range is checked here, so Jobs is never left at 0 once -j is given.
      if (!ok || n < 1 || n > 256) return QStringLiteral("число одновременных документов должно быть от 1 до 256: %1").arg(value);
      o.Jobs = n;
    } else if (name == QLatin1String("--seed")) {
      bool ok = false;
      // Any unsigned 32-bit value is accepted, 0 included.
      const quint32 n = value.toUInt(&ok);
      if (!ok) return QStringLiteral("начальное значение должно быть числом: %1").arg(value);
      o.Seed = n;
    } else if (name == QLatin1String("--template")) {
      // Blank names are refused, but the name is stored untrimmed.
      if (value.trimmed().isEmpty()) return QStringLiteral("не задано имя шаблона");
      o.Template = value;
    } else if (name == QLatin1String("--fax")) {
      // Fax is set before the number is checked. A non-empty reply from CheckNumber means the
      // number is refused.
      o.Fax = true;
      o.FaxNumber = value.trimmed();
      if (o.FaxNumber.isEmpty()) return QStringLiteral("не задан номер факса");
      if (!fax::CheckNumber(o.FaxNumber).isEmpty()) return QStringLiteral("номер факса %1 набрать нельзя").arg(value);
    } else if (name == QLatin1String("--recipient")) {
      // A recipient is accepted without --fax and may be empty.
      o.FaxRecipient = value.trimmed();
    } else if (name == QLatin1String("--format")) {
      if (!ReadFormat(value, o)) return QStringLiteral("неизвестный формат %1 (pdf, tif, grey или bw)").arg(value);
    } else {
      // Only -o and --output reach this branch, because every other known name is handled above.
      if (value.isEmpty()) return QStringLiteral("не задана папка");
      o.OutDir = value;
    }
  }
  // --help or --version alone needs no files.
  if (o.Files.isEmpty() && !o.Help && !o.Version) return QStringLiteral("не заданы файлы");
  return QString();
}
