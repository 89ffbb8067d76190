#pragma once
// What the source and packet inspectors show, as rows of a name and a
// value, on the desktop and on the page alike.
#include <string>
#include <utility>
#include <vector>

class CDataSource;
struct CSimEvent;

using InspectionRows = std::vector<std::pair<std::string, std::string>>;

// A source as things stand now: its parameters, its packet times, its
// counts and the protocol instance and band that serve it.
InspectionRows SourceInspection(const CDataSource& source);
// One packet mark: its source, its times and its band.
InspectionRows PacketInspection(const CSimEvent& mark);
// Whether the mark is the event the run handles next.
bool IsTheNextEvent(const CSimEvent& mark);
