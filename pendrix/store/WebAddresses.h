// The program's web addresses: the maker's site, help pages, the update
// description file and update page, the video instructions and the support
// e-mail. Each is a key of section "Web" in pendrix.ini; a missing or empty
// key takes its default, and every default derives from the one site address
// below, so an installation (or a test server on 127.0.0.1) changes them in
// one place.
#pragma once

#include <QString>

namespace web {

// The default site of the product; every other default lies under it.
inline constexpr char kDefaultSite[] = "https://pendrix.example.org/";

QString Site();             // Web/Site
QString HelpPage(const QString& page = QString());  // Web/Help + page ("companies" -> .../companies.html)
QString UpdateFile();       // Web/UpdateFile, the description file ".../updates/pdts.upd"
QString UpdatePage();       // Web/UpdatePage
QString VideoHelp();        // Web/VideoHelp
QString SupportEmail();     // Web/SupportEmail

}  // namespace web
