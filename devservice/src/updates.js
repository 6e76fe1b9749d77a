// The desktop update feed: an appcast at "/desktop-updates/windows/appcast.xml" (outside
// "/v1") and the installers it lists under "/desktop-updates/windows/files/". Tests put
// releases in with POST /__test/updates; the installers are signed by the test itself.

const FEED_PATH = '/desktop-updates/windows/appcast.xml';
const FILES_PATH = '/desktop-updates/windows/files/';

const xml = (text) => String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

export class UpdateFeed {
  constructor() { this.reset(); }

  reset() { this.releases = []; }

  /** releases: [{ version, shortVersion?, fileName, base64, signature, installerArguments?, notes?, os?, length? }] */
  configure(list) {
    if (!Array.isArray(list)) throw new Error('releases must be a list');
    this.releases = list.map((r) => {
      if (!r || typeof r.version !== 'string' || typeof r.fileName !== 'string' || !/^[A-Za-z0-9._-]+$/.test(r.fileName)) {
        throw new Error('each release needs a version and a plain fileName');
      }
      const bytes = Buffer.from(String(r.base64 ?? ''), 'base64');
      return { ...r, bytes, length: r.length ?? bytes.length };
    });
    return { releases: this.releases.map(({ bytes, ...r }) => r) };
  }

  feed(origin) {
    const items = this.releases.map((r) => [
      '<item>',
      `<title>${xml(r.shortVersion ?? r.version)}</title>`,
      `<sparkle:version>${xml(r.version)}</sparkle:version>`,
      r.shortVersion !== undefined ? `<sparkle:shortVersionString>${xml(r.shortVersion)}</sparkle:shortVersionString>` : '',
      r.notes ? `<description><![CDATA[${r.notes}]]></description>` : '',
      `<sparkle:os>${xml(r.os ?? 'windows')}</sparkle:os>`,
      `<enclosure url="${xml(`${origin}${FILES_PATH}${r.fileName}`)}" length="${r.length}" type="application/octet-stream"`
        + ` sparkle:edSignature="${xml(r.signature ?? '')}"`
        + (r.installerArguments ? ` sparkle:installerArguments="${xml(r.installerArguments)}"` : '') + '/>',
      '</item>',
    ].filter(Boolean).join('\n'));
    return [
      '<?xml version="1.0" encoding="utf-8"?>',
      '<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">',
      '<channel>', '<title>Velmora Operasyon</title>', ...items, '</channel>', '</rss>', '',
    ].join('\n');
  }

  /** The reply for a path outside /v1, or null when the path is not the feed's. */
  reply(pathname, host) {
    if (pathname === FEED_PATH) {
      return { status: 200, headers: { 'content-type': 'application/xml; charset=utf-8', 'cache-control': 'no-cache' }, body: Buffer.from(this.feed(`https://${host}`), 'utf8') };
    }
    if (pathname.startsWith(FILES_PATH)) {
      const name = pathname.slice(FILES_PATH.length);
      const release = this.releases.find((r) => r.fileName === name);
      if (!release) return { status: 404, headers: { 'content-type': 'text/plain; charset=utf-8' }, body: Buffer.from('Not found', 'utf8') };
      return { status: 200, headers: { 'content-type': 'application/octet-stream' }, body: release.bytes };
    }
    return null;
  }
}
