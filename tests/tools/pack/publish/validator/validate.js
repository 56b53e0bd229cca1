#!/usr/bin/env node
// Reads winget manifests as YAML and validates each against the official
// JSON schema of its ManifestType, with ajv (draft-07) and ajv-formats:
//
//   node validate.js [--json OUT] SCHEMA_FOLDER MANIFEST...
//
// SCHEMA_FOLDER is one version's folder (v1.12.0/) of
// manifest.<type>.<version>.json files. Prints one line per manifest and
// every error; exit 0 when all are valid, 1 when one is not, 2 for a usage
// error or a missing schema (named). --json writes the manifests as read,
// one JSON object per file, for the caller's own checks.
"use strict";
const fs = require("fs");
const path = require("path");
const Ajv = require("ajv");
const addFormats = require("ajv-formats");
const YAML = require("yaml");

function main(argv) {
  let jsonOut = null;
  if (argv[0] === "--json") {
    jsonOut = argv[1];
    argv = argv.slice(2);
  }
  if (argv.length < 2) {
    console.error("usage: validate.js [--json OUT] SCHEMA_FOLDER MANIFEST...");
    return 2;
  }
  const folder = argv[0];
  if (!fs.existsSync(folder) || !fs.statSync(folder).isDirectory()) {
    console.error("no schema folder: " + path.resolve(folder));
    return 2;
  }
  const version = path.basename(path.resolve(folder)).replace(/^v/, "");
  const ajv = new Ajv({ allErrors: true, strict: false });
  addFormats(ajv);
  // The installer schema's return codes use a format of its own: a 32-bit
  // integer, signed or not, as its minimum and maximum say.
  ajv.addFormat("long", { type: "number", validate: (n) => Number.isInteger(n) });
  const compiled = new Map();
  let failed = false;
  const read = {};
  for (const file of argv.slice(1)) {
    const text = fs.readFileSync(file, "utf8");
    const manifest = YAML.parse(text);
    read[file] = manifest;
    const type = manifest && manifest.ManifestType;
    const schemaFile = path.join(folder, "manifest." + type + "." + version + ".json");
    if (!fs.existsSync(schemaFile)) {
      console.error(file + ": no schema for ManifestType " + JSON.stringify(type) + " at " + schemaFile);
      return 2;
    }
    if (!compiled.has(schemaFile)) compiled.set(schemaFile, ajv.compile(JSON.parse(fs.readFileSync(schemaFile, "utf8"))));
    const validate = compiled.get(schemaFile);
    if (validate(manifest)) {
      console.log("valid: " + file + " (" + type + ", schema " + version + ")");
    } else {
      failed = true;
      console.log("invalid: " + file + " (" + type + ", schema " + version + ")");
      for (const e of validate.errors) console.log("  " + (e.instancePath || "/") + " " + e.message);
    }
  }
  if (jsonOut) fs.writeFileSync(jsonOut, JSON.stringify(read));
  return failed ? 1 : 0;
}

process.exitCode = main(process.argv.slice(2));
