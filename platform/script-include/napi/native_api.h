// The device runtime's Node-API header; on this machine Node.js provides the same C API.
#pragma once
#include <node_api.h>
