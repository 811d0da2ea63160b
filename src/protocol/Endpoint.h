#pragma once

#include "util/MyUtil.h"

#include <QString>

// Where and as whom a client logs in: the script's URL as the user gave it, the user name, the
// password in clear and the time-out of each wait, in seconds (one that is not a positive number
// means the default).
struct Endpoint
{
    QString url;
    QString user;
    QString password;
    double timeout = MyUtil::kDefaultTimeout;
};
