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

  // Name of the backend ("x11", "portal", "null").
  virtual std::string Name() const = 0;
  // Why this desktop gives no global keys, for the user (Register then
  // always fails); empty when it does.
  virtual std::string Unavailable() const { return {}; }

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
  // What the key of name does, for a desktop that lists the keys it gives
  // out (the shortcuts portal shows it to the user). Kept by the backends
  // that use it.
  virtual void SetDescription(const std::string& name, const std::string& text) {
    (void)name;
    (void)text;
  }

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

// The keys of a desktop that has none to give (a Wayland session without
// the global-shortcuts portal): every registration fails, with reason.
class TNoHotKeys : public THotKeys {
 public:
  explicit TNoHotKeys(std::string reason) : m_reason(std::move(reason)) {}
  std::string Name() const override { return "none"; }
  std::string Unavailable() const override { return m_reason; }
  bool Register(const std::string&, const std::string&) override { return false; }
  void Unregister(const std::string&) override {}
  bool IsRegistered(const std::string&) const override { return false; }
  std::vector<std::string> Registered() const override { return {}; }

 private:
  std::string m_reason;
};

// What a desktop without global keys tells the user instead.
inline constexpr const char* kNoGlobalKeysHint =
    "Global hot keys are not available on this desktop: bind \"snapvane --capture desktop\" and "
    "\"snapvane --capture region\" to keys in the desktop's own keyboard settings.";

// The key symbol of a function key name: "F1".."F35"; 0 for any other name.
unsigned FunctionKeySym(const std::string& key);

}  // namespace snapvane
