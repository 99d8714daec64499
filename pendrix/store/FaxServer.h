// Sending a signed document by fax without the maker's fax program: through
// a HylaFAX server (its client `sendfax`), or through another fax program
// named by a command line in the settings. The window and pendrix-sign use
// the same functions, so both submit the same way.
#pragma once

#include <QList>
#include <QString>

namespace fax {

// Section "Fax" of pendrix.ini.
struct TFaxSettings {
  QString Host = QStringLiteral("localhost");  // the HylaFAX server, "host" or "host:port"
  QString User;                                // the job's owner; empty: the login name
  QString Command;                             // another fax program: the document's path is added
};
TFaxSettings ReadFaxSettings();
void WriteFaxSettings(const TFaxSettings& settings);

// A number with the recipient's name, as kept in the list of recent recipients.
struct TRecipient {
  QString Number;
  QString Name;
};
constexpr int kRecentRecipients = 10;
QList<TRecipient> RecentRecipients();  // newest first
// Puts the recipient at the top of the list (one entry per number).
void RememberRecipient(const TRecipient& recipient);

// How the fax leaves: the command of the settings, the HylaFAX client, or
// nothing is there to send it.
enum class TFaxRoute { Command, HylaFax, None };
TFaxRoute ChooseRoute(const TFaxSettings& settings);
QString SendfaxProgram();  // the HylaFAX client found on PATH, or empty

// Said when no way to send a fax is installed: which package to install.
extern const char kNoFaxProgram[];

// What is wrong with a fax number typed by the user; empty when it can be dialled.
QString CheckNumber(const QString& number);

struct TFaxResult {
  QString JobId;  // the server's job number; empty when refused
  QString Error;  // why the job was not queued, in Russian (the server's own words follow)
};

// Submits the fax TIFF `document` to the HylaFAX server of the settings for
// the recipient; fine: the pages have 196 lines per inch (else 98). Waits
// for the client to finish (at most `timeoutMs`).
TFaxResult SubmitFax(const QString& document, const TRecipient& to, const TFaxSettings& settings, bool fine,
                     int timeoutMs = 60000);

// Starts the command line of the settings with `document` as its last argument
// and does not wait for it. Empty on success, else the reason.
QString StartFaxCommand(const QString& command, const QString& document);

// True when the first page of the TIFF has at least 150 lines per inch.
bool FineResolution(const QString& tiff);

}  // namespace fax
