/*
 * Holds the helper script as one compile-time string and hands it out as a view. The script
 * defines four global helpers that read values, count arrays, list member names and merge
 * documents. It then adds two non-enumerable conversions to every object, but only where no
 * function of that name already exists.
 */
#include "json/embedded_script.h"

namespace tplpush::json {

std::string_view EmbeddedScript() {
  // The raw-string delimiter keeps the script's quotes and backslashes as written, and the text
  // starts with the newline right after it. get__nodeValue pushes into a global str_all that the
  // script does not declare, so that array must exist before the call.
  static constexpr char kScript[] = R"JS(
// Pushes onto the global array str_all the strings, numbers and booleans
// held by str_json; objects and arrays inside it are entered (depth first, in
// enumeration order) only when recursion is true; anything else is passed
// over. Returns str_all.
function get__nodeValue(str_json, recursion) {
  for (var i in str_json) {
    var item = str_json[i];
    var kind = Object.prototype.toString.call(item);
    if (kind == '[object Object]' || kind == '[object Array]') {
      if (recursion) get__nodeValue(item, recursion);
    } else if (kind == '[object String]' || kind == '[object Number]' ||
               kind == '[object Boolean]') {
      str_all.push(item);
    }
  }
  return str_all;
}

// The length of an array; 0 for anything else.
function get__count(c) {
  return Object.prototype.toString.call(c) == '[object Array]' ? c.length : 0;
}

// The member names of an object, in enumeration order, joined with CR LF;
// members holding functions are left out. '' for anything but an object.
function get__name_All(a) {
  if (Object.prototype.toString.call(a) != '[object Object]') return '';
  var names = [];
  for (var k in a) {
    if (typeof a[k] != 'function') names.push(k);
  }
  return names.join('\r\n');
}

// Merges source into target in place and returns target. An array target
// gets the elements of source appended. Otherwise each member of source
// replaces a string, boolean, number, null or missing member of target and
// is merged into an object or array member; a function member is left alone.
function get__extend(target, source) {
  if (Object.prototype.toString.call(target) == '[object Array]') {
    for (var i = 0; i < source.length; i++) target.push(source[i]);
    return target;
  }
  for (var k in source) {
    var current = target[k];
    switch (typeof current) {
      case 'string':
      case 'boolean':
      case 'number':
      case 'undefined':
        target[k] = source[k];
        break;
      case 'object':
        target[k] = current === null ? source[k] : get__extend(current, source[k]);
        break;
    }
  }
  return target;
}

// The engine brings JSON.parse, JSON.stringify and the toJSON methods; only
// the two conveniences on every object are added, kept out of enumeration so
// that for-in loops over documents never meet them.
(function () {
  function define(name, fn) {
    if (typeof Object.prototype[name] != 'function') {
      Object.defineProperty(Object.prototype, name,
          { value: fn, writable: true, configurable: true, enumerable: false });
    }
  }
  define('toJSONString', function () { return JSON.stringify(this); });
  define('parseJSON', function () { return JSON.parse(this); });
})();
)JS";
  // sizeof counts the terminating 0 byte, so minus 1 leaves it just past the view's end; the array
  // is static, so the view stays valid for the whole program.
  return {kScript, sizeof kScript - 1};
}

}  // namespace tplpush::json
