#pragma once

#include <QtGlobal>

// Error numbers of the simulated object server.
namespace SimError {
enum : qint32 {
    ItemNotFound = 4001,      // a collection has no item of that name, key or position
    NetworkMissing = 4002,    // no database for the network
    DatabaseCorrupt = 4003,   // the file is no network database, or it is damaged
    DatabaseFailure = 4004,   // the database refused a read or write
    NotOpen = 4005,           // the control, network or system is not open
    InvalidValue = 4006,      // a value text that the object cannot take
    DeviceUnreachable = 4007, // the device does not take part in the network now
    InvalidArgument = 4008,   // an argument that the call cannot take
    ImportFailed = 4009,      // an XIF file that could not be imported
    AlreadyExists = 4010,     // an object of that name is there already
    NotSupported = 4011,      // the object does not offer that call
    ReadOnly = 4012,          // the network may only be read here
    ServiceFailure = 4013,    // the network service cannot be reached or ended during the call
    TooMany = 4014,           // a client asked for more than the service keeps for one
};
}
