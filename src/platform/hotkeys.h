// SPDX-License-Identifier: GPL-3.0-or-later
// System-wide hot keys, independent of the window system: a key taken under
// a registration name reports its presses whichever program has the focus.
//
// Backends: x11/ (key grabs on the root window, see platform/qt/apphotkeys.h
// for the one on the application's own connection) and the null backend
// (nothing reaches the desktop; tests press the keys themselves).
// Nothing here includes Qt.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace snapvane {

class THotKeys {
 public:
  virtual ~THotKeys() = default;

  // Name of the backend ("x11", "null").
  virtual std::string Name() const = 0;

  // Takes the key named key ("F5".."F12", "F1"..) without modifiers under
  // the registration name. False when the desktop refused it (another
  // program holds the key, or the key is unknown): nothing of the attempt is
  // kept then. Registering a name again first gives up what it held.
  virtual bool Register(const std::string& name, const std::string& key) = 0;
  // Gives back exactly what Register took for name; nothing for an unknown
  // or refused name.
  virtual void Unregister(const std::string& name) = 0;
  virtual bool IsRegistered(const std::string& name) const = 0;
  // Names registered now, in the order they were registered.
  virtual std::vector<std::string> Registered() const = 0;

  // Called with the registration name on every press, on the thread that
  // runs the application's event loop.
  std::function<void(const std::string& name)> OnHotKey;
};

// The null backend: registrations are only recorded. Press(name) reports a
// press of a registered key as the desktop would; Refuse(key) makes later
// registrations of that key fail as if another program held it.
class TNullHotKeys : public THotKeys {
 public:
  std::string Name() const override { return "null"; }
  bool Register(const std::string& name, const std::string& key) override;
  void Unregister(const std::string& name) override;
  bool IsRegistered(const std::string& name) const override;
  std::vector<std::string> Registered() const override;

  void Refuse(const std::string& key) { m_refused.push_back(key); }
  // False when name is not registered (the press reaches nobody).
  bool Press(const std::string& name);

 private:
  struct TEntry {
    std::string name;
    std::string key;
  };
  std::vector<TEntry> m_entries;
  std::vector<std::string> m_refused;
};

// The key symbol of a function key name: "F1".."F35"; 0 for any other name.
unsigned FunctionKeySym(const std::string& key);

}  // namespace snapvane
