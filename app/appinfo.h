// The program's own names and the release it shows: the settings store is
// found by the first two, and the title, status bar and About box must agree.
#ifndef VEMLOR_APPINFO_H
#define VEMLOR_APPINFO_H

inline constexpr char kOrgName[] = "Drovak";
inline constexpr char kAppName[] = "Tarnwick";
inline constexpr char kVersionText[] = "3.0 alpha.37";
inline constexpr char kDateText[] = "Mar 12 2021";

#endif
