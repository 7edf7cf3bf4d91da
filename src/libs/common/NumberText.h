#pragma once
// Text-to-number conversions with the rules and the exception texts of the standard library's
// stoi/stoull as the configuration's messages show them ("invalid stoi argument", ...).

#include <cstdint>
#include <string>

// Like std::stoi(text, nullptr, base): leading white space and a sign are accepted (base 16 also
// accepts "0x"), reading stops at the first other character. Throws std::invalid_argument
// "invalid stoi argument" when no digit can be read and std::out_of_range "stoi argument out of
// range" when the value does not fit an int.
int ParseInt(const std::string& text, int base = 10);

// Like std::stoull(text, nullptr, base): leading white space and a sign are accepted; a minus
// sign wraps around (-1 gives the largest value). Throws std::invalid_argument "invalid stoull
// argument" when no digit can be read and std::out_of_range "stoull argument out of range" when
// the value needs more than 64 bits.
uint64_t ParseUInt64(const std::string& text, int base = 10);

// A number in fixed notation with the given number of decimals, always in the classic "C"
// locale (a decimal point, no grouping), whatever the process locale is: "0.125", "4096.00".
std::string FixedText(double value, int decimals);

// The transfer-rate figure of the log lines: bytes / 1024 / seconds in KByte/s, 0 when the time
// is not positive (a transfer too quick for the clock) or not a number.
double KiloBytesPerSecond(double bytes, double seconds);
