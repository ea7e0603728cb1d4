// Portable formats of the output files: the local path and the run markers.
#pragma once
