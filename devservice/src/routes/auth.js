// Session, passwords and device activity: sign-in, token refresh, sign-out, the signed-in user,
// password change and reset, and the device open/close record.
import { ApiError, badRequest, forbidden, dataReply, isoNow, isObject } from '../http.js';
import { STAFF_ROLES, passwordProblems, validEmail } from '../auth.js';

export function register({ route }, { svc, opts, S, publicUser, requireObject }) {
  route('POST', '/auth/login', ({ body, headers }) => {
    requireObject(body);
    const { email, password, role } = body;
    const problems = [];
    if (typeof email !== 'string' || email.trim() === '') problems.push('E-posta adresi gerekli.');
    if (typeof password !== 'string' || password === '') problems.push('Şifre gerekli.');
    if (!STAFF_ROLES.has(role)) problems.push('Giriş türü geçersiz.');
    if (problems.length) throw badRequest(problems);
    const user = svc.auth.byEmail(email);
    if (!user || user.password !== password) throw new ApiError(401, 'E-posta adresi veya şifre hatalı.', 'INVALID_CREDENTIALS');
    if (user.membership === 'REJECTED') {
      throw forbidden('Merkez üyelik başvurunuzu reddetti. Ayrıntılar e-posta adresinize gönderildi.', 'MEMBERSHIP_REJECTED');
    }
    if (user.role !== role) throw forbidden('Bu hesabın operasyon erişimi yok.', 'ROLE_MISMATCH');
    const device = decodeDevice(headers['x-velmora-device']);
    const tokens = svc.auth.issue(user, device);
    return dataReply({ user: publicUser(user), tokens });
  }, { auth: false });

  route('POST', '/auth/refresh', ({ body }) => {
    requireObject(body);
    return dataReply(svc.auth.rotate(body.refreshToken));
  }, { auth: false });

  route('POST', '/auth/logout', ({ body, headers }) => {
    const m = /^Bearer\s+(\S+)$/i.exec(headers.authorization ?? '');
    const accessToken = m?.[1];
    if (accessToken) svc.hub.endSession(accessToken);
    svc.auth.revoke({ accessToken, refreshToken: isObject(body) ? body.refreshToken : undefined });
    return dataReply({ loggedOut: true });
  }, { auth: false });

  route('GET', '/auth/me', ({ user }) => dataReply(publicUser(user)));

  route('POST', '/auth/password', ({ user, body }) => {
    requireObject(body);
    if (typeof body.currentPassword !== 'string' || body.currentPassword !== user.password) {
      throw badRequest('Mevcut şifreniz hatalı.', 'INVALID_CURRENT_PASSWORD');
    }
    const problems = passwordProblems(body.newPassword);
    if (problems.length) throw badRequest(`Yeni şifre şu kuralları karşılamıyor: ${problems.join(', ')}.`, 'PASSWORD_POLICY');
    if (body.newPassword === user.password) throw badRequest('Yeni şifre eskisiyle aynı olamaz.', 'PASSWORD_REUSED');
    user.password = body.newPassword;
    return dataReply({ message: 'Şifreniz güncellendi.' });
  });

  route('POST', '/auth/password-reset/request', ({ body }) => {
    requireObject(body);
    const email = typeof body.email === 'string' ? body.email.trim() : '';
    if (!validEmail(email)) throw badRequest('Geçerli bir e-posta adresi yazın.', 'INVALID_EMAIL');
    if (!STAFF_ROLES.has(body.role)) throw badRequest('Giriş türü geçersiz.', 'INVALID_ROLE');
    const user = svc.auth.byEmail(email);
    if (user && user.role === body.role) {
      const code = svc.auth.newResetCode(user.email, body.role);
      if (!opts.testApi) process.stderr.write(`şifre sıfırlama kodu ${user.email}: ${code}\n`);
    }
    return dataReply({ message: 'Hesap kayıtlıysa e-posta adresinize 6 haneli bir kod gönderdik.' });
  }, { auth: false });

  route('POST', '/auth/password-reset/confirm', ({ body }) => {
    requireObject(body);
    const user = svc.auth.byEmail(body.email);
    svc.auth.takeResetCode(body.email, body.code);
    if (!user || user.role !== body.role) throw badRequest('Kod hatalı veya süresi dolmuş.', 'RESET_CODE_INVALID');
    const problems = passwordProblems(body.newPassword);
    if (problems.length) throw badRequest(`Yeni şifre şu kuralları karşılamıyor: ${problems.join(', ')}.`, 'PASSWORD_POLICY');
    user.password = body.newPassword;
    svc.auth.revokeUser(user.id);
    return dataReply({ message: 'Şifreniz yenilendi. Yeni şifrenizle giriş yapabilirsiniz.' });
  }, { auth: false });

  route('POST', '/auth/device-activity', ({ user, body, device }) => {
    requireObject(body);
    if (body.event !== 'OPEN' && body.event !== 'CLOSE') throw badRequest('Etkinlik türü geçersiz.', 'INVALID_EVENT');
    const entry = { userId: user.id, event: body.event, device: device ?? null, at: isoNow() };
    S().deviceActivity.push(entry);
    return dataReply({ recorded: true, ...entry });
  });
}

function decodeDevice(value) {
  if (typeof value !== 'string' || value === '') return null;
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}
