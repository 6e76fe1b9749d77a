// Delivery centre applications from the sign-up dialog.
import { badRequest, conflict, dataReply, isoNow, isObject } from '../http.js';
import { passwordProblems, validEmail } from '../auth.js';

export function register({ route }, { svc, S, requireObject }) {
  route('POST', '/registration/centers', ({ body }) => {
    requireObject(body);
    const problems = [];
    const text = (v) => (typeof v === 'string' ? v.trim() : '');
    const centerName = text(body.centerName);
    const fullName = text(body.fullName);
    const email = text(body.email);
    if (centerName.length < 2 || centerName.length > 160) problems.push('Merkez adı 2 ile 160 karakter arasında olmalı.');
    if (fullName.length < 2 || fullName.length > 120) problems.push('Ad soyad 2 ile 120 karakter arasında olmalı.');
    if (!validEmail(email)) problems.push('Geçerli bir e-posta adresi yazın.');
    if (body.phone !== undefined) {
      const digits = String(body.phone).replace(/\D/g, '');
      if (digits.length < 10 || digits.length > 15) problems.push('Telefon numarası 10 ile 15 rakam olmalı.');
    }
    if (passwordProblems(body.password).length) problems.push('Parola kuralları karşılanmıyor.');
    const ack = body.acknowledgement;
    if (!isObject(ack) || ack.version !== '2026-09-09' || ack.privacyNoticeAcknowledged !== true || ack.termsAccepted !== true) {
      problems.push('Aydınlatma metni ve kullanım koşulları onaylanmalı.');
    }
    if (problems.length) throw badRequest(problems);
    if (svc.auth.byEmail(email) || S().centerApplications.some((a) => a.email.toLowerCase() === email.toLowerCase())) {
      throw conflict('Bu e-posta adresiyle kayıtlı bir hesap veya başvuru zaten var.', 'EMAIL_ALREADY_REGISTERED');
    }
    const application = {
      id: `app_${S().centerApplications.length + 1}`, status: 'PENDING_REVIEW', centerName, fullName, email,
      phone: body.phone ?? null, createdAt: isoNow(), message: 'Başvurunuz alındı. İncelendikten sonra e-posta ile bilgilendirileceksiniz.',
    };
    S().centerApplications.push(application);
    return dataReply(application, 201);
  }, { auth: false });
}
