#pragma once

// The CAL 3300's registers and coil that the component uses, by number. Temperatures and set
// points are tenths of a degree.

#include <cstdint>

namespace kyrno::cal3300 {

inline constexpr std::uint16_t kTemperature = 28;    // process temperature, read
inline constexpr std::uint16_t kSetPoint = 127;      // set point
inline constexpr std::uint16_t kBand = 133;          // PID proportional band
inline constexpr std::uint16_t kLevel2Enable = 135;  // configuration block LEV2
inline constexpr std::uint16_t kMaxSetPoint = 148;   // configuration block LEV1: highest set point
inline constexpr std::uint16_t kLevel1Register150 = 150;
inline constexpr std::uint16_t kParkLock = 293;  // low byte: bit value 2 releases the park lock
inline constexpr std::uint16_t kTuneControl =
    393;                                           // 3 starts a tune, 0 stops it; reads 0 when idle
inline constexpr std::uint16_t kIntegral = 395;    // PID integral time
inline constexpr std::uint16_t kDerivative = 396;  // PID derivative time
inline constexpr std::uint16_t kCycleTime = 397;   // PID cycle time
inline constexpr std::uint16_t kLevel2Register398 = 398;
inline constexpr std::uint16_t kLevel1Register408 = 408;
inline constexpr std::uint16_t kLevel1Register409 = 409;
inline constexpr std::uint16_t kLevel1Register413 = 413;
inline constexpr std::uint16_t kLevel3Register415 = 415;
inline constexpr std::uint16_t kLevel3Register416 = 416;
inline constexpr std::uint16_t kRampRate = 720;
inline constexpr std::uint16_t kKeypadCommand = 768;   // 5 locks, 6 unlocks (first step)
inline constexpr std::uint16_t kRampSwitch = 980;      // 1 on, 0 off
inline constexpr std::uint16_t kLockConfirm = 5376;    // 0: second step of the lock
inline constexpr std::uint16_t kUnlockConfirm = 5632;  // 0: second step of the unlock
inline constexpr std::uint16_t kLevel3Coil = 42;       // switched on in configuration block LEV3

inline constexpr std::uint16_t kLockCommand = 5;
inline constexpr std::uint16_t kUnlockCommand = 6;
inline constexpr std::uint16_t kStartTune = 3;
inline constexpr std::uint16_t kStopTune = 0;
// While a tune is prepared the controller works with band 1 and cycle time 20.
inline constexpr std::uint16_t kTuneBand = 1;
inline constexpr std::uint16_t kTuneCycleTime = 20;
inline constexpr std::uint8_t kParkLockRelease = 2;

}  // namespace kyrno::cal3300
