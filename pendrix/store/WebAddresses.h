// The program's addresses: the site, the update description file and update
// page, the video instructions, the support e-mail, and the pages of the
// user manual that ships with the program. The web addresses are keys of
// section "Web" in pendrix.ini; the program knows no site of its own, so an
// address that is not configured is empty and what needs it stays hidden or
// off (the update check runs only once UpdateFile is set). Help pages are
// the local manual's unless "Help" names a folder of pages elsewhere.
#pragma once

#include <QString>

namespace web {

QString Site();             // Web/Site; empty when not configured
QString HelpPage(const QString& page = QString());  // "companies" -> file:///.../manual/companies.html
QString UpdateFile();       // Web/UpdateFile; empty: no update check
QString UpdatePage();       // Web/UpdatePage, else Site + "updates/" when there is a site
QString VideoHelp();        // Web/VideoHelp, else the manual's page of error messages
QString SupportEmail();     // Web/SupportEmail, else "support@" + the site's host when there is a site

// The folder of the user manual: "manual/" in the program folder (build
// tree), else the installed "share/help/ru/pendrix/" beside the program's
// "lib/pendrix/". Ends with '/'; empty when neither holds "index.html".
QString ManualFolder();

// Whether the program file belongs to the installed package "pendrix"
// according to the package manager's file lists in `dpkgInfo`.
bool InstalledByPackageManager(const QString& programFile,
                               const QString& dpkgInfo = QStringLiteral("/var/lib/dpkg/info/"));

}  // namespace web
