// SPDX-License-Identifier: GPL-3.0-or-later
// Placeholder unit for a library whose folder has no sources yet.
