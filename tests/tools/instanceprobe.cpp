// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start reduced to its single-instance step, for the
// simultaneous-start tests: waits until its standard input closes (the
// test releases every probe at once that way), then hands over to the
// instance running under the name given, or becomes that instance, says
// "listening" and stays until it is killed.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "app/instance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  snapvane::TSingleInstance instance;
  if (instance.HandOverOrListen(QString::fromLocal8Bit(argv[1]))) return 0;
  if (!instance.IsListening()) return 3;
  std::printf("listening\n");
  std::fflush(stdout);
  return app.exec();
}
