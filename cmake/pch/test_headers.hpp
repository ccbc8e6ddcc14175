// The headers of the module sources plus GoogleTest's, parsed once for every test program.
#pragma once

#include "module_headers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
