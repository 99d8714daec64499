// Setting up the print queue "Pendrix": the CUPS backend and the queue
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
// What root takes from the program folder: the program it copies into
// CUPS's folder, the printer description, and what that program loads as root
// or runs as each printing user.
inline constexpr const char* kTrustedFiles[] = {kBackendProgram,  kQueuePpd,       "libpendrix_platform.so",
                                                "libfaxkit32.so", "libprnplug.so", "prnconv32",
                                                "pendrix-printjob"};
inline constexpr char kQueueName[] = "Pendrix";
inline constexpr char kDeviceUri[] = "pendrix:/";

// CUPS's program folder: $CUPS_SERVERBIN (as cupsd itself reads it), else
// /usr/lib/cups.
QString CupsServerBin();

// As root: refuses a program folder (or any folder above it, or any of
// kTrustedFiles) that anyone but root could change; copies the backend into
// CUPS's backend folder as "pendrix", root's alone (which is how CUPS knows to
// run it as root), unless that very file is already there; then creates or
// replaces the queue with lpadmin and checks that CUPS reports it.
SetupResult InstallQueue(const QString& programFolder);

// Not root: runs this program again through pkexec, the desktop's way of
// asking for administrator rights, and returns what that run reported.
SetupResult InstallThroughPkexec(const QString& programPath, const QStringList& arguments);
