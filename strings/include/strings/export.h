/*
 * Keeps marked classes and functions visible outside their shared library.
 */
#pragma once

#define VEXI_RM_API __attribute__((visibility("default")))
