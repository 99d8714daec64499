// Setting up the print queue "Pendrix": the CUPS backend link and the queue
// with its printer description, and asking for administrator rights first
// when the program does not have them.
#pragma once

#include <QString>
#include <QStringList>

struct SetupResult {
  bool ok = false;
  QStringList lines;  // what was done, or why it failed, for the user
};

// Program folder files the queue needs.
inline constexpr char kBackendProgram[] = "pendrix-backend";
inline constexpr char kQueuePpd[] = "Pendrix.ppd";
inline constexpr char kQueueName[] = "Pendrix";
inline constexpr char kDeviceUri[] = "pendrix:/";

// CUPS's program folder: $CUPS_SERVERBIN (as cupsd itself reads it), else
// /usr/lib/cups.
QString CupsServerBin();

// As root: links the backend into CUPS's backend folder as "pendrix" (the
// program is made root's alone, which is how CUPS knows to run it as root),
// then creates or replaces the queue with lpadmin and checks that CUPS
// reports it.
SetupResult InstallQueue(const QString& programFolder);

// Not root: runs this program again through pkexec, the desktop's way of
// asking for administrator rights, and returns what that run reported.
SetupResult InstallThroughPkexec(const QString& programPath, const QStringList& arguments);
