#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets (or, with null, unsets) an environment variable for the life of the
// object and puts the value before it back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name(name) {
        if (const char* before = std::getenv(name)) {
            previous = before;
        }
        set(value);
    }
    ~ScopedVariable() { set(previous ? previous->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const char* value) {
        if (value != nullptr) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    std::string name;
    std::optional<std::string> previous;
};

// Sets the process's time zone (TZ and tzset) for the life of the object and
// puts the one before it back. POSIX rules such as "CET-1CEST,M3.5.0,M10.5.0/3"
// need no time-zone database.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        variable.emplace("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        variable.reset();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<ScopedVariable> variable;
};
