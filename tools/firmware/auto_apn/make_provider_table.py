#!/usr/bin/env python3
"""Turns the mobile broadband provider database (serviceproviders.xml of
the mobile-broadband-provider-info package) into the compact table auto_apn
looks the SIM's network up in: one row per network code (MCC and MNC), the
internet APN of that network's operator, sorted by code, every string once
in one pool. The router then needs no XML parser and no heap.

    make_provider_table.py DATABASE.xml OUTPUT.cpp [--source TEXT]
                           [--symbol NAME]

It defines auto_apn::NAME (default kProviderTable) of provider_table.h; TEXT
(default the database's path) says where the table came from.

The choices, per network code:
- GSM providers only (a CDMA provider has no network code to match an IMSI
  against); an MCC of three digits and an MNC of two or three, as the IMSI
  carries them; others are skipped with a warning.
- The operator: a provider marked primary="true" (the network's owner)
  before unmarked ones, and those before primary="false" (resellers on
  another's network); within each, the first in the file that has an
  internet APN.
- Its APN: the first with <usage type="internet"/>, else the first marked
  for internet and MMS together ("mms-internet-hipri..."), else the first
  with no usage at all; never an MMS, WAP or initial-attach APN.
- An APN must be a plain name (letters, digits, '.', '-', '_'), and the user
  name and password printable ASCII without quotes or backslashes,
  each at most 63 characters: they go into an AT command and the PPP
  secrets, and an APN that cannot is skipped with a warning.
"""
import re
import sys
import xml.etree.ElementTree as ET

MAX_TEXT = 63  # auto_apn's store values are 64 bytes with the terminator
APN_RE = re.compile(r'[A-Za-z0-9._-]{1,%d}' % MAX_TEXT)
SECRET_RE = re.compile(r'[\x20-\x7e]{0,%d}' % MAX_TEXT)
USAGE_RANK = {'internet': 0, 'mms-internet-hipri': 1,
              'mms-internet-hipri-fota': 1, None: 2}
PRIMARY_RANK = {'true': 0, None: 1, 'false': 2}


def warn(text):
    print('make_provider_table: ' + text, file=sys.stderr)


def clean(text):
    return (text or '').strip()


def internet_apn(provider_name, gsm):
    """(apn, user, password) of the provider's internet APN, or None."""
    best = None
    for apn in gsm.findall('apn'):
        usage = apn.find('usage')
        kind = usage.get('type') if usage is not None else None
        rank = USAGE_RANK.get(kind)
        if rank is None:
            continue
        value = clean(apn.get('value'))
        user = clean(apn.findtext('username'))
        password = clean(apn.findtext('password'))
        if not APN_RE.fullmatch(value) or not SECRET_RE.fullmatch(user) \
                or not SECRET_RE.fullmatch(password) or '"' in user + password \
                or '\\' in user + password:
            warn('%s: APN %r skipped: not a plain name and credentials'
                 % (provider_name, value))
            continue
        if best is None or rank < best[0]:
            best = (rank, value, user, password)
    return None if best is None else best[1:]


def network_codes(provider_name, gsm):
    for nid in gsm.findall('network-id'):
        mcc, mnc = clean(nid.get('mcc')), clean(nid.get('mnc'))
        if re.fullmatch(r'\d{3}', mcc) and re.fullmatch(r'\d{2,3}', mnc):
            yield mcc + mnc
        else:
            warn('%s: network %r %r skipped' % (provider_name, mcc, mnc))


def choose(root):
    """{code: (name, apn, user, password)}"""
    candidates = {}  # code -> [(primary rank, order, row)]
    order = 0
    for country in root.findall('country'):
        for provider in country.findall('provider'):
            name = clean(provider.findtext('name'))
            gsm = provider.find('gsm')
            if gsm is None:
                continue
            apn = internet_apn(name, gsm)
            if apn is None:
                continue
            name = name.encode('utf-8')[:MAX_TEXT].decode('utf-8', 'ignore')
            rank = PRIMARY_RANK.get(provider.get('primary'), 1)
            for code in network_codes(name, gsm):
                candidates.setdefault(code, []).append(
                    (rank, order, (name,) + apn))
                order += 1
    return {code: min(rows)[2] for code, rows in candidates.items()}


def c_literal(text):
    """text as a C string literal, every byte outside plain ASCII escaped."""
    out = []
    for byte in text.encode('utf-8'):
        c = chr(byte)
        if 0x20 <= byte < 0x7f and c not in '"\\?':
            out.append(c)
        else:
            out.append('\\%03o' % byte)
    return '"' + ''.join(out) + '"'


def c_string(text):
    """A piece of the pool: the literal with its terminator."""
    return c_literal(text)[:-1] + '\\0"'


def main(argv):
    options = {'--source': None, '--symbol': 'kProviderTable'}
    for option in options:
        if option in argv[:-1]:
            i = argv.index(option)
            options[option] = argv[i + 1]
            del argv[i:i + 2]
    source, symbol = options['--source'], options['--symbol']
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    database, output = argv[1], argv[2]
    rows = choose(ET.parse(database).getroot())
    if not rows:
        warn('no network with an internet APN in ' + database)
        return 1

    pool = ['']
    offsets = {'': 0}
    size = 1

    def offset(text):
        nonlocal size
        if text not in offsets:
            offsets[text] = size
            pool.append(text)
            size += len(text.encode('utf-8')) + 1
        return offsets[text]

    entries = []
    for code in sorted(rows, key=lambda c: int('1' + c)):
        name, apn, user, password = rows[code]
        entries.append((int('1' + code), offset(name), offset(apn),
                        offset(user), offset(password), code, name))
    if size > 0xffff:
        warn('string pool of %d bytes does not fit 16-bit offsets' % size)
        return 1

    entry_bytes = 12 * len(entries)
    pool_bytes = size + 1  # and the terminator of the literal
    source = source or database
    lines = [
        '// Generated by make_provider_table.py from %s: do not edit.' % source,
        '// %d networks; %d bytes of rows and %d of strings (%d in all).'
        % (len(entries), entry_bytes, pool_bytes, entry_bytes + pool_bytes),
        '#include "provider_table.h"',
        '',
        'namespace auto_apn {',
        'namespace {',
        '',
        '// Offset 0 is the empty string.',
        'constexpr char kStrings[] =',
    ]
    lines += ['    ' + c_string(text) for text in pool]
    lines[-1] += ';'
    lines += ['static_assert(sizeof kStrings == %d, "the pool as counted");'
              % pool_bytes, '',
              '// {network, name, apn, user, password}',
              'constexpr ProviderEntry kEntries[] = {']
    for number, o_name, o_apn, o_user, o_pass, code, name in entries:
        lines.append('    {%d, %d, %d, %d, %d},  // %s %s' % (
            number, o_name, o_apn, o_user, o_pass, code,
            name.encode('ascii', 'replace').decode('ascii').replace('\\', '/')))
    lines += ['};', '', '}  // namespace', '',
              'extern const ProviderTable %s = {' % symbol,
              '    kEntries, sizeof kEntries / sizeof kEntries[0], kStrings,',
              '    sizeof kStrings, %s};' % c_literal(source),
              '', '}  // namespace auto_apn', '']
    with open(output, 'w', encoding='ascii') as out:
        out.write('\n'.join(lines))
    print('provider table: %d networks, %d bytes (%d rows, %d strings) from %s'
          % (len(entries), entry_bytes + pool_bytes, entry_bytes, pool_bytes,
             source))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
